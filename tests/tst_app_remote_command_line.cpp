// The command-line remote: `orvalis --play` and the others reach the running window over a
// session bus of the test's own and end at once; with no window they say so in French and
// fail; a second plain start brings the running window forward instead of opening another.
#include "app/app_info.h"
#include "app/main_window.h"
#include "remote/core/mpris_service.h"
#include "remote/core/remote_service.h"
#include "support/app_fixture.h"
#include "support/isolated_session.h"
#include "support/private_display.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <csignal>
#include <memory>

using namespace orvalis;
using test::run_tool;

namespace {

// Runs the built program as a separate process and checks its exit code, its output and its effect
// on a window. In most tests that window lives in this process, made by open_window(), and the two
// sides meet on the private session bus that main() sets up; other tests hold the bus name without
// answering, or start further processes to play the windows. Exit code 0 means the request was
// followed, 1 that no window took it, 2 that the command line itself was refused. Effects on the
// player are awaited, since they can come after the client has ended.
constexpr int WAIT = 10000;
// The path of the program comes from the build, so the tests run the one just built and not an
// installed one.
const QString PROGRAM = QStringLiteral(ORVALIS_EXECUTABLE);

// The window often lives in this same process, so run_tool has to let its events through while it
// waits for the program; otherwise the window could not answer.
test::ToolResult orvalis_with(const QStringList& args) {
    return run_tool(PROGRAM, args);
}

} // namespace

class TestAppRemoteCommandLine : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init();
    void cleanup();

    void without_a_window_data();
    void without_a_window();
    void one_command_at_a_time();
    void commands_reach_the_window();
    void toolkit_arguments_still_work();
    void second_start_brings_the_window_forward();
    void new_window_opens_another();
    void window_that_never_answers_is_told();
    void window_that_never_answers_is_shown_without_terminal();
    void help_and_version_data();
    void help_and_version();
    void command_line_that_cannot_be_followed_data();
    void command_line_that_cannot_be_followed();
    void first_start_opens_what_it_is_given();
    void second_start_hands_over_what_it_is_given();
    void remaining_window_takes_the_name();

private:
    // Declared before the window, so that it is destroyed after it and the window's folder and
    // settings outlast it.
    std::unique_ptr<test::AppFixture> _fixture;
    std::unique_ptr<MainWindow> _window;

    // Usable only after open_window(); before that there is no window to ask.
    PlayerController* player() const { return test::player_controller(*_window); }
    void open_window();
};

void TestAppRemoteCommandLine::init() {
    // Checked before each test, ahead of any window or fixture, so that no test touches the bus of
    // the user's real session.
    ORVALIS_SKIP_WITHOUT_PRIVATE_BUS();
    _fixture = std::make_unique<test::AppFixture>();
    QVERIFY(_fixture->valid());
}

void TestAppRemoteCommandLine::cleanup() {
    // Several tests open no window here, or start theirs as separate processes.
    if (_window)
        _window->close();
    _window.reset();
    // Goes last: closing the window may still write to the fixture's folders.
    _fixture.reset();
}

// Shows a window in this process on a folder of two dictations with the first one loaded. The wait
// for the duration matters: play and seek commands sent earlier would find no audio ready.
void TestAppRemoteCommandLine::open_window() {
    const QString folder = _fixture->folder(QStringLiteral("dictees"));
    _fixture->audio_files(folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")}, 20000);
    _window = std::make_unique<MainWindow>();
    _window->show();
    test::open_folder(*_window, folder);
    test::dictation_table(*_window)->selectRow(0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), qint64(20000), WAIT);
}

void TestAppRemoteCommandLine::without_a_window_data() {
    QTest::addColumn<QString>("option");
    // Each remote option is a row of its own, so a failure names the option.
    for (const char* option : {"--play-pause", "--play", "--pause", "--back", "--forward",
                               "--back-step", "--timestamp", "--finish-next"})
        QTest::newRow(option) << QString::fromLatin1(option);
}

void TestAppRemoteCommandLine::without_a_window() {
    QFETCH(QString, option);
    const auto result = orvalis_with({option});
    // The command line is valid but there is nobody to receive it, hence 1 and not 2.
    QCOMPARE(result.code, 1);
    // Compared whole, so that nothing else, such as a toolkit warning, may slip onto stderr.
    QCOMPARE(result.err, QStringLiteral("Aucune fenêtre d'Orvalis n'est ouverte : la commande %1 "
                                        "n'a pas été envoyée.\n")
                             .arg(option));
    QCOMPARE(result.out, QString());
}

void TestAppRemoteCommandLine::one_command_at_a_time() {
    const auto result = orvalis_with({QStringLiteral("--play"), QStringLiteral("--pause")});
    // Refused as a bad command line; no window is open here, yet the complaint is about the two
    // commands and not about the missing window.
    QCOMPARE(result.code, 2);
    QCOMPARE(result.err, QStringLiteral("Une seule commande à la fois : --play ou --pause.\n"));
}

void TestAppRemoteCommandLine::commands_reach_the_window() {
    open_window();
    QCOMPARE(orvalis_with({QStringLiteral("--play")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    // --play on a playing window changes nothing; the client ends once the window answered.
    QCOMPARE(orvalis_with({QStringLiteral("--play")}).code, 0);
    // Compared without waiting: the window has already answered, and a --play that toggled would
    // show as paused here.
    QCOMPARE(player()->playback_state(), PlaybackState::Playing);
    QCOMPARE(orvalis_with({QStringLiteral("--pause")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    QCOMPARE(orvalis_with({QStringLiteral("--play-pause")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    // Leaves the player paused, so that the positions checked below stand still between commands.
    QCOMPARE(orvalis_with({QStringLiteral("--play-pause")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);

    // Skips of the settings' step (3 s); the back-step goes back 1 s without one set.
    player()->set_position(10000);
    QCOMPARE(orvalis_with({QStringLiteral("--back")}).code, 0);
    // 10000 less 3000 gives 7000. Dividing by 100 drops the last digits, so 7000 to 7099 all count
    // as 70.
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(70), WAIT);
    QCOMPARE(orvalis_with({QStringLiteral("--forward")}).code, 0);
    // 7000 plus 3000 is back at 10000, which gives 100.
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(100), WAIT);
    QCOMPARE(orvalis_with({QStringLiteral("--back-step")}).code, 0);
    // 10000 less 1000 gives 9000, hence 90. The timestamp below is taken from this position, which
    // makes it nine seconds.
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(90), WAIT);

    QCOMPARE(orvalis_with({QStringLiteral("--timestamp")}).code, 0);
    // The window belongs to this process, so its copy can be read from this application's own
    // clipboard.
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::clipboard()->text(), QStringLiteral("[00:00:09]"),
                              WAIT);

    QCOMPARE(orvalis_with({QStringLiteral("--finish-next")}).code, 0);
    // The label moves to b.wav when the next dictation is loaded; the row left behind must then be
    // marked done.
    QTRY_COMPARE_WITH_TIMEOUT(test::format_label(*_window)->text(),
                              QStringLiteral("  WAV  |  b.wav"), WAIT);
    QCOMPARE(test::shown_record(test::dictation_table(*_window), 0)->status, DictationStatus::DONE);
}

void TestAppRemoteCommandLine::toolkit_arguments_still_work() {
    open_window();
    // The toolkit's own options are left to it, before or after ours.
    const auto result = orvalis_with(
        {QStringLiteral("-platform"), QStringLiteral("offscreen"), QStringLiteral("--play")});
    // If the toolkit's options were taken for unknown ones, the program would refuse the line with
    // 2.
    QCOMPARE(result.code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
}

void TestAppRemoteCommandLine::second_start_brings_the_window_forward() {
    open_window();
    auto* remote = _window->findChild<RemoteService*>(QStringLiteral("remote_service"));
    // Checked first, because a window without the bus name could not be reached and the rest would
    // fail for the wrong reason.
    QVERIFY(remote != nullptr && remote->is_registered());
    QSignalSpy activated(remote, &RemoteService::activate_requested);
    _window->showMinimized();
    const auto result = orvalis_with({});
    QCOMPARE(result.code, 0);
    // One activation, already counted when the client has ended: the client waits for the window
    // to take the request.
    QCOMPARE(activated.count(), 1);
    // The window system restores the window in its own time, so this one is awaited.
    QTRY_VERIFY_WITH_TIMEOUT(!_window->isMinimized(), WAIT);
}

void TestAppRemoteCommandLine::new_window_opens_another() {
    open_window();
    // A QProcess kills a program still running when it is destroyed, so a check that fails below
    // does not leave the second window behind.
    QProcess second;
    second.start(PROGRAM, {QStringLiteral("--new-window")});
    QVERIFY(second.waitForStarted(5000));
    // It stays, and shows on the media controls as an instance of its own.
    const QString instance =
        QStringLiteral("org.mpris.MediaPlayer2.orvalis.instance%1").arg(second.processId());
    QTRY_VERIFY_WITH_TIMEOUT(
        QDBusConnection::sessionBus().interface()->isServiceRegistered(instance).value(), WAIT);
    // A plain start would have handed over to the first window and ended; this one has to keep
    // running.
    QCOMPARE(second.state(), QProcess::Running);
    // The remote still reaches the first window.
    QCOMPARE(orvalis_with({QStringLiteral("--play")}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    // Asks the program to end by itself, which the next check waits for.
    second.terminate();
    QVERIFY(second.waitForFinished(10000));
}

void TestAppRemoteCommandLine::window_that_never_answers_is_told() {
    // A plain child process has no terminal, and the message goes to one only when the program has
    // it, so the test depends on this tool.
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script manque : pas de terminal pour le programme");
    // The name is held, but nothing answers at the window's address, as a stuck window.
    QDBusConnection bus = QDBusConnection::sessionBus();
    // This process holds the name on its own connection without exposing a window's object, so the
    // program finds an owner but gets no usable answer.
    QVERIFY(bus.registerService(RemoteService::SERVICE));
    // Started from a terminal (script gives it one): told there, and nothing more.
    const auto result = run_tool(QStringLiteral("script"),
                                 {QStringLiteral("-qec"), PROGRAM, QStringLiteral("/dev/null")});
    // Released before the checks: a failed one returns from the test at once, and the name would
    // stay taken for the tests that follow.
    bus.unregisterService(RemoteService::SERVICE);
    // With -e, script ends with the exit code of the program it ran, so this is the program's own.
    QCOMPARE(result.code, 1);
    // The toolkit may have written its own warnings first.
    QCOMPARE(result.out.trimmed().split(QLatin1Char('\n')).last().trimmed(),
             QStringLiteral("Une fenêtre d'Orvalis est déjà ouverte mais ne répond pas. "
                            "« orvalis --new-window » en ouvre une autre."));
}

// The same stuck window, with the program started without a terminal. It needs a real X display,
// on which xdotool can find the box and press its button.
void TestAppRemoteCommandLine::window_that_never_answers_is_shown_without_terminal() {
    for (const char* tool : {"Xvfb", "xdotool"}) {
        if (QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 manque").arg(QLatin1String(tool))));
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    QVERIFY(bus.registerService(RemoteService::SERVICE));
    test::PrivateDisplay display;
    QVERIFY2(display.start(WAIT), qPrintable(display.error()));
    // Kept so that the tests that follow get their own display back.
    const QByteArray old_display = qgetenv("DISPLAY");
    // Set for this whole process, because both the program and xdotool inherit their display from
    // it.
    qputenv("DISPLAY", display.name().toLatin1());

    // Started as the desktop's menu does, with no terminal: the message shows in a box,
    // which stays until it is answered.
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Replaces whatever platform the tests themselves run on: xdotool can see only windows of an X
    // server.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(environment);
    program.start(PROGRAM, {});
    QVERIFY(program.waitForStarted(5000));
    // With --sync the search waits for the box to appear instead of failing when the program is
    // still starting.
    const auto found = run_tool(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--sync"),
                                 QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                 QStringLiteral("^Orvalis$")});
    QCOMPARE(found.code, 0);
    // The box is up and the program waits behind it; it must not have ended after merely showing
    // the message.
    QCOMPARE(program.state(), QProcess::Running);
    // The search may print several window numbers, one to a line; the first is used.
    const QString box = found.out.trimmed().split(QLatin1Char('\n')).first();
    // Focus comes first and is waited for, since the key goes to whichever window has it.
    const auto pressed = run_tool(QStringLiteral("xdotool"),
                                  {QStringLiteral("windowfocus"), QStringLiteral("--sync"), box,
                                   QStringLiteral("key"), QStringLiteral("Return")});
    QVERIFY2(pressed.code == 0, qPrintable(pressed.err));
    // Return answers the box, and that alone lets the program end.
    QTRY_COMPARE_WITH_TIMEOUT(program.state(), QProcess::NotRunning, WAIT);
    bus.unregisterService(RemoteService::SERVICE);
    qputenv("DISPLAY", old_display);
    display.stop(WAIT);
    // The same code as in a terminal: the box changes how the message is told, not the result.
    QCOMPARE(program.exitCode(), 1);
    // Looked for inside the output rather than compared whole, as the toolkit may write there too.
    QVERIFY(QString::fromLocal8Bit(program.readAllStandardError())
                .contains(QStringLiteral("Une fenêtre d'Orvalis est déjà ouverte mais ne répond "
                                         "pas.")));
}

void TestAppRemoteCommandLine::help_and_version_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("starts");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringLiteral(
                                   "Usage : orvalis [--new-window] [DOSSIER | FICHIER…]\n");
    QTest::newRow("-h") << QStringLiteral("-h")
                        << QStringLiteral("Usage : orvalis [--new-window] [DOSSIER | FICHIER…]\n");
    // Name and version come from the program's own constants, so a new version needs no change
    // here.
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("%1 %2\n").arg(APP_NAME, APP_VERSION);
}

void TestAppRemoteCommandLine::help_and_version() {
    QFETCH(QString, option);
    QFETCH(QString, starts);
    const auto result = orvalis_with({option});
    QCOMPARE(result.code, 0);
    QVERIFY2(result.out.startsWith(starts), qPrintable(result.out));
    // Help and version were asked for, so they go to stdout and leave stderr empty.
    QCOMPARE(result.err, QString());
    // The version is a single line and lists no options. For the help, the pattern takes the line
    // break, two spaces, the option and a space, so an option merely mentioned within a sentence,
    // or one that only begins with the same letters, does not count.
    if (option != QLatin1String("--version")) {
        // Every option and command is explained.
        for (const char* listed : {"--new-window", "--help", "--version", "--play-pause",
                                   "--finish-next", "--timestamp"})
            QVERIFY2(result.out.contains(QStringLiteral("\n  %1 ").arg(QLatin1String(listed))),
                     listed);
    }
}

void TestAppRemoteCommandLine::command_line_that_cannot_be_followed_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // The hint ends the messages about options and arguments; the one about a missing path goes
    // without it.
    const QString more = QStringLiteral(" « orvalis --help » donne les options.");
    QTest::newRow("misspelt command") << QStringList{QStringLiteral("--paly-pause")}
                                      << QStringLiteral("Option inconnue : --paly-pause.") + more;
    QTest::newRow("argument after a command")
        << QStringList{QStringLiteral("--play-pause"), QStringLiteral("extra")}
        << QStringLiteral("La commande --play-pause ne prend pas d'argument : « extra ».") + more;
    QTest::newRow("a path that is not there")
        << QStringList{QStringLiteral("/nulle/part.wav")}
        << QStringLiteral("Aucun fichier ou dossier ne s'appelle « /nulle/part.wav ».");
}

// Said on stderr, and no window: nothing holds the window's name after it.
void TestAppRemoteCommandLine::command_line_that_cannot_be_followed() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    const auto result = orvalis_with(arguments);
    // Distinct from the 1 given when no window is there, so a script can tell a mistake in its own
    // line from a closed window.
    QCOMPARE(result.code, 2);
    QCOMPARE(result.err, error + QLatin1Char('\n'));
    QCOMPARE(result.out, QString());
    QVERIFY(!QDBusConnection::sessionBus()
                 .interface()
                 ->isServiceRegistered(RemoteService::SERVICE)
                 .value());
}

// Starts the program as a separate process with two files and follows it from outside: through the
// media controls while it runs, then through the files it leaves once it has ended.
void TestAppRemoteCommandLine::first_start_opens_what_it_is_given() {
    // A file of the folder picked, and one of another folder added to its list.
    const QString folder = _fixture->folder(QStringLiteral("dictees"));
    _fixture->audio_files(folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
    const QString other = _fixture->folder(QStringLiteral("ailleurs"));
    _fixture->audio_files(other, {QStringLiteral("c.wav")});
    QProcess program;
    // The order counts: the first file decides which folder is opened and which row is picked, the
    // second is added to that folder's list.
    program.start(PROGRAM, {QDir(folder).filePath(QStringLiteral("b.wav")),
                            QDir(other).filePath(QStringLiteral("c.wav"))});
    QVERIFY(program.waitForStarted(5000));
    // The name on the bus is the sign that the program is up; asking for its properties earlier
    // would find nobody.
    QTRY_VERIFY_WITH_TIMEOUT(QDBusConnection::sessionBus()
                                 .interface()
                                 ->isServiceRegistered(MprisService::SERVICE)
                                 .value(),
                             WAIT);
    // The media controls show the dictation picked.
    QDBusInterface properties(MprisService::SERVICE, MprisService::OBJECT_PATH,
                              QStringLiteral("org.freedesktop.DBus.Properties"));
    // Gives an empty title while the program cannot answer yet, so that the waiting check below
    // asks again instead of failing.
    auto title = [&properties] {
        const QDBusReply<QDBusVariant> reply = properties.call(
            QStringLiteral("Get"), MprisService::PLAYER_INTERFACE, QStringLiteral("Metadata"));
        if (!reply.isValid())
            return QString();
        // The metadata arrives as a variant still in D-Bus form and has to be unpacked into a map
        // before a key can be looked up.
        const auto map = qdbus_cast<QVariantMap>(reply.value().variant());
        return map.value(QStringLiteral("xesam:title")).toString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(title(), QStringLiteral("b.wav"), WAIT);
    // The folder was opened: it leads the recent folders, and its list, written as the
    // program ends, holds its files and the one added.
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    // The settings and the list are read only after the program has ended, when both are
    // completely written.
    QVERIFY(program.waitForFinished(WAIT));
    QFile settings(_fixture->settings_path());
    QVERIFY(settings.open(QIODevice::ReadOnly));
    QCOMPARE(QJsonDocument::fromJson(settings.readAll())
                 .object()
                 .value(QStringLiteral("recent"))
                 .toArray()
                 .first()
                 .toString(),
             QDir::toNativeSeparators(folder));
    QFile list(QDir(folder).filePath(QStringLiteral(".orvalis.json")));
    QVERIFY(list.open(QIODevice::ReadOnly));
    QStringList paths;
    // Paths are cleaned on both sides, so that two spellings of the same file compare equal.
    for (const auto& entry : QJsonDocument::fromJson(list.readAll()).array())
        paths << QDir::cleanPath(entry.toObject().value(QStringLiteral("path")).toString());
    QVERIFY2(paths.contains(QDir::cleanPath(QDir(other).filePath(QStringLiteral("c.wav")))),
             qPrintable(paths.join(QLatin1Char(' '))));
    // a.wav and b.wav of the folder, plus c.wav from elsewhere.
    QCOMPARE(paths.size(), 3);
}

void TestAppRemoteCommandLine::second_start_hands_over_what_it_is_given() {
    open_window();
    const QString second = _fixture->folder(QStringLiteral("autres"));
    _fixture->audio_files(second, {QStringLiteral("x.wav"), QStringLiteral("y.wav")});
    // Minimised beforehand, so the test can also see that handing over a folder brings the window
    // forward.
    _window->showMinimized();
    QCOMPARE(orvalis_with({second}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(test::folder_label(*_window)->text(),
                              QStringLiteral("  📂  ") + QDir::toNativeSeparators(second), WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(!_window->isMinimized(), WAIT);
    // The new folder's two files have replaced the earlier list.
    QCOMPARE(test::dictation_table(*_window)->rowCount(), 2);

    // The first file is picked in the open folder; one of elsewhere is added to its list.
    const QString elsewhere =
        _fixture->audio(_fixture->folder(QStringLiteral("loin")) + QStringLiteral("/z.wav"));
    // Both paths go in one start: y.wav is already in the open folder, while z.wav has to be added
    // to it.
    QCOMPARE(orvalis_with({QDir(second).filePath(QStringLiteral("y.wav")), elsewhere}).code, 0);
    QTRY_COMPARE_WITH_TIMEOUT(test::format_label(*_window)->text(),
                              QStringLiteral("  WAV  |  y.wav"), WAIT);
    // Two files of the folder and the one added. A file from elsewhere must not switch the window
    // to its own folder, which the next check confirms.
    QCOMPARE(test::dictation_table(*_window)->rowCount(), 3);
    QCOMPARE(test::folder_label(*_window)->text(),
             QStringLiteral("  📂  ") + QDir::toNativeSeparators(second));
}

// Uses two separate processes, so that the bus can tell by process number which window holds the
// name.
void TestAppRemoteCommandLine::remaining_window_takes_the_name() {
    QDBusConnectionInterface* names = QDBusConnection::sessionBus().interface();
    QProcess first;
    first.start(PROGRAM, {});
    QVERIFY(first.waitForStarted(5000));
    // The second window starts only after this, so that the first is sure to have taken the name.
    QTRY_VERIFY_WITH_TIMEOUT(names->isServiceRegistered(MprisService::SERVICE).value(), WAIT);
    QProcess second;
    second.start(PROGRAM, {QStringLiteral("--new-window")});
    QVERIFY(second.waitForStarted(5000));
    const QString instance =
        QStringLiteral("org.mpris.MediaPlayer2.orvalis.instance%1").arg(second.processId());
    QTRY_VERIFY_WITH_TIMEOUT(names->isServiceRegistered(instance).value(), WAIT);
    // The newcomer shows up under its instance name and leaves the shared one where it was.
    QCOMPARE(names->servicePid(RemoteService::SERVICE).value(), uint(first.processId()));

    // The first window closes: the second answers the remote, and a plain start goes to it.
    first.terminate();
    QVERIFY(first.waitForFinished(WAIT));
    // The name changes hands when its owner leaves the bus, which may take a moment, hence the
    // wait on the owner's process number.
    QTRY_COMPARE_WITH_TIMEOUT(names->servicePid(RemoteService::SERVICE).value(),
                              uint(second.processId()), WAIT);
    // Code 0 proves that the second window really answers, beyond just owning the name; with
    // nobody there it would be 1.
    QCOMPARE(orvalis_with({QStringLiteral("--pause")}).code, 0);
    // A plain start that found no window would open one and stay, so its prompt end with 0 shows
    // that it was handed over.
    QCOMPARE(orvalis_with({}).code, 0);
    QCOMPARE(second.state(), QProcess::Running);
    second.terminate();
    QVERIFY(second.waitForFinished(WAIT));
}

// The application is made inside the callback, so that it starts within the isolated session; made
// before, it could have joined the user's own bus. The result of the tests becomes the exit code.
int main(int argc, char** argv) {
    return test::run_isolated(argc, argv, {}, [](int c, char** v) {
        QApplication app(c, v);
        TestAppRemoteCommandLine tests;
        return QTest::qExec(&tests, c, v);
    });
}

#include "tst_app_remote_command_line.moc"
