// The rules under the remote controls that need no desktop: the program's own options
// taken out of the command line, the shortcut back end chosen for a desktop, and keys
// named as X and the portal name them.
#include "base/remote_command.h"
#include "remote/core/portal_shortcuts.h"
#include "remote/core/remote_arguments.h"
#include "remote/ui/global_shortcuts.h"
#ifdef ORVALIS_HAVE_XCB
#include "remote/ui/x11_shortcuts.h"
#endif

#include <QKeySequence>
#include <QTest>

#include <vector>

using namespace orvalis;

// Lets a Backend be held in a QVariant, which is how the rows of backend_choice_data() reach
// QFETCH in backend_choice(). The macro specialises a Qt template, so it stands outside any
// namespace.
Q_DECLARE_METATYPE(orvalis::GlobalShortcuts::Backend)

class TestRemoteShortcuts : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its rows by name: options() runs once for each row of
    // options_data(), so the two must be renamed together.
    void options_data();
    void options();
    void arguments_taken_data();
    void arguments_taken();
    void backend_choice_data();
    void backend_choice();
    void portal_triggers_data();
    void portal_triggers();
    void x11_keys_data();
    void x11_keys();
};

void TestRemoteShortcuts::options_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    // Paired with REMOTE_COMMANDS by index: the loop below runs to that list's size, so this table
    // needs one pair for each command, in the same order.
    const std::vector<std::pair<const char*, const char*>> expected{
        {"--play-pause", "play_pause"}, {"--play", "play"},
        {"--pause", "pause"},           {"--back", "back"},
        {"--forward", "forward"},       {"--back-step", "back_step"},
        {"--timestamp", "timestamp"},   {"--finish-next", "finish_next"}};
    for (std::size_t i = 0; i < REMOTE_COMMANDS.size(); ++i)
        QTest::newRow(expected[i].first)
            << int(REMOTE_COMMANDS[i]) << QString::fromLatin1(expected[i].first)
            << QString::fromLatin1(expected[i].second);
}

// Checks the mapping both ways, command to text and text back to the same command. The command
// travels as an int and is cast back here.
void TestRemoteShortcuts::options() {
    QFETCH(int, command);
    QFETCH(QString, option);
    QFETCH(QString, name);
    const auto c = static_cast<RemoteCommand>(command);
    QCOMPARE(remote_command_option(c), option);
    QCOMPARE(remote_command_name(c), name);
    QCOMPARE(remote_command_from_option(option), std::optional<RemoteCommand>(c));
    QCOMPARE(remote_command_from_name(name), std::optional<RemoteCommand>(c));
    // Options match by exact case: "--PLAY" gives an empty optional, not Play.
    QCOMPARE(remote_command_from_option(option.toUpper()), std::optional<RemoteCommand>());
}

void TestRemoteShortcuts::arguments_taken_data() {
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<int>("command"); // -1: none
    QTest::addColumn<bool>("new_window");
    QTest::addColumn<QString>("error");
    QTest::newRow("nothing") << QStringList{"orvalis"} << QStringList{"orvalis"} << -1 << false
                             << QString();
    QTest::newRow("a command amid the toolkit's options")
        << QStringList{"orvalis", "-platform", "offscreen", "--play", "-style", "fusion"}
        << QStringList{"orvalis", "-platform", "offscreen", "-style", "fusion"}
        << int(RemoteCommand::Play) << false << QString();
    QTest::newRow("new window") << QStringList{"orvalis", "--new-window"} << QStringList{"orvalis"}
                                << -1 << true << QString();
    // Repeating one command is no conflict: both words are removed and no error is set.
    QTest::newRow("the same command twice")
        << QStringList{"orvalis", "--back", "--back"} << QStringList{"orvalis"}
        << int(RemoteCommand::Back) << false << QString();
    // Two different commands set the error, yet both words still leave the line and `command`
    // holds the later one, here FinishNext.
    QTest::newRow("two commands") << QStringList{"orvalis", "--play", "--finish-next"}
                                  << QStringList{"orvalis"} << int(RemoteCommand::FinishNext)
                                  << false
                                  << QStringLiteral(
                                         "Une seule commande à la fois : --play ou --finish-next.");
    // Double-dash forms of the toolkit's options pass through too, and the separate value
    // "offscreen" stays behind its option.
    QTest::newRow("the toolkit's options stay for it")
        << QStringList{"orvalis", "--reverse", "-style=fusion", "--platform", "offscreen"}
        << QStringList{"orvalis", "--reverse", "-style=fusion", "--platform", "offscreen"} << -1
        << false << QString();
    // Words are matched whole, so "--playing" is not taken for "--play". It is removed from the
    // line as well as reported, while "--reverse" stays.
    QTest::newRow("unknown option")
        << QStringList{"orvalis", "--reverse", "--playing"} << QStringList{"orvalis", "--reverse"}
        << -1 << false
        << QStringLiteral("Option inconnue : --playing. « orvalis --help » donne les options.");
}

// Rebuilds a C-style argc and argv from the row, lets take() edit them in place, then reads back
// what remains.
void TestRemoteShortcuts::arguments_taken() {
    QFETCH(QStringList, argv);
    QFETCH(QStringList, left);
    QFETCH(int, command);
    QFETCH(bool, new_window);
    QFETCH(QString, error);
    // Owns the bytes that `pointers` refers to, so it has to live until the remaining words have
    // been read back.
    std::vector<QByteArray> words;
    for (const QString& word : argv)
        words.push_back(word.toLocal8Bit());
    std::vector<char*> pointers;
    // By reference, so that data() gives the writable buffer of the stored element; a copy's
    // buffer would be gone after each turn.
    for (QByteArray& word : words)
        pointers.push_back(word.data());
    // The closing null that argv carries in C. It is not counted in argc, which comes from the
    // row's own list.
    pointers.push_back(nullptr);
    int argc = static_cast<int>(argv.size());
    const RemoteArguments taken = RemoteArguments::take(argc, pointers.data());
    QStringList rest;
    // take() has lowered argc by now: for "orvalis --new-window" it is 1, so only the program name
    // is read.
    for (int i = 0; i < argc; ++i)
        rest << QString::fromLocal8Bit(pointers[static_cast<std::size_t>(i)]);
    QCOMPARE(rest, left);
    // The null has to move up with the words kept, for code that walks argv to its end instead of
    // counting.
    QCOMPARE(pointers[static_cast<std::size_t>(argc)], nullptr);
    QCOMPARE(taken.command ? int(*taken.command) : -1, command);
    QCOMPARE(taken.new_window, new_window);
    QCOMPARE(taken.error, error);
}

void TestRemoteShortcuts::backend_choice_data() {
    using B = GlobalShortcuts::Backend;
    QTest::addColumn<bool>("x11");
    QTest::addColumn<bool>("wayland");
    QTest::addColumn<bool>("kde");
    QTest::addColumn<bool>("portal");
    QTest::addColumn<B>("backend");
    QTest::newRow("X11 session") << true << false << false << false << B::X11;
    // Without Wayland, X11 wins even where KDE and the portal are both offered.
    QTest::newRow("X11 session under Plasma") << true << false << true << true << B::X11;
    // On Wayland, KDE comes before the portal when both are there.
    QTest::newRow("Plasma Wayland") << false << true << true << true << B::KDE;
    QTest::newRow("GNOME Wayland with the portal") << false << true << false << true << B::Portal;
    // Wayland counts even when the window itself is on X11: the portal is preferred, and X11 is
    // the fallback in the next row.
    QTest::newRow("XWayland window, portal offered") << true << true << false << true << B::Portal;
    QTest::newRow("XWayland window, nothing else") << true << true << false << false << B::X11;
    QTest::newRow("Wayland without any") << false << true << false << false << B::None;
}

void TestRemoteShortcuts::backend_choice() {
    QFETCH(bool, x11);
    QFETCH(bool, wayland);
    QFETCH(bool, kde);
    QFETCH(bool, portal);
    QFETCH(GlobalShortcuts::Backend, backend);
    QCOMPARE(GlobalShortcuts::choose(x11, wayland, kde, portal), backend);
}

void TestRemoteShortcuts::portal_triggers_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("trigger");
    QTest::newRow("F9") << QStringLiteral("F9") << QStringLiteral("F9");
    // Modifiers are written in capitals but the letter stays small, even with Shift held.
    QTest::newRow("modifiers") << QStringLiteral("Ctrl+Alt+Shift+P")
                               << QStringLiteral("CTRL+ALT+SHIFT+p");
    QTest::newRow("digit") << QStringLiteral("Meta+5") << QStringLiteral("LOGO+5");
    QTest::newRow("media key") << QStringLiteral("Media Play") << QStringLiteral("XF86AudioPlay");
    // A key without a trigger name empties the whole text; the modifier is not left standing alone
    // as "CTRL+".
    QTest::newRow("unnamed") << QStringLiteral("Ctrl+Tab") << QString();
}

void TestRemoteShortcuts::portal_triggers() {
    QFETCH(QString, keys);
    QFETCH(QString, trigger);
    // PortableText keeps the key names independent of the system's language. The count is checked
    // next because only the first combination is used.
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    QCOMPARE(sequence.count(), 1);
    QCOMPARE(PortalShortcuts::trigger_text(sequence[0]), trigger);
}

void TestRemoteShortcuts::x11_keys_data() {
    QTest::addColumn<QString>("keys");
    QTest::addColumn<uint>("keysym");
    QTest::addColumn<uint>("mask");
    QTest::newRow("F7") << QStringLiteral("F7") << 0xffc4u << 0u;
    QTest::newRow("Ctrl+F12") << QStringLiteral("Ctrl+F12") << 0xffc9u << 4u;
    // The mask adds X's modifier bits: Shift 1 and Alt 8 make 9. Shift shows only there, and the
    // keysym remains that of the small letter.
    QTest::newRow("letters by their small form")
        << QStringLiteral("Alt+Shift+K") << uint('k') << 9u;
    QTest::newRow("Super") << QStringLiteral("Meta+Space") << 0x20u << 64u;
    QTest::newRow("Pause") << QStringLiteral("Pause") << 0xff13u << 0u;
    QTest::newRow("media key") << QStringLiteral("Media Next") << 0x1008ff17u << 0u;
}

void TestRemoteShortcuts::x11_keys() {
#ifdef ORVALIS_HAVE_XCB
    QFETCH(QString, keys);
    QFETCH(uint, keysym);
    QFETCH(uint, mask);
    const QKeySequence sequence(keys, QKeySequence::PortableText);
    QCOMPARE(sequence.count(), 1);
    QCOMPARE(X11Shortcuts::keysym_of(sequence[0].key()), std::optional<std::uint32_t>(keysym));
    QCOMPARE(uint(X11Shortcuts::modifier_mask(sequence[0].keyboardModifiers())), mask);
    // A key outside the mapping gives an empty optional, not a keysym of 0.
    QCOMPARE(X11Shortcuts::keysym_of(Qt::Key_Tab), std::optional<std::uint32_t>());
#else
    QSKIP("no X11 here");
#endif
}

// Starts a QCoreApplication with no GUI, so these tests run without a display.
QTEST_GUILESS_MAIN(TestRemoteShortcuts)
#include "tst_remote_shortcuts.moc"
