// Global shortcuts under an X server of the test's own: with another X client (an xterm)
// holding the focus, keys sent through the XTEST extension by xdotool play, pause and
// rewind the window; switched off, the same keys do nothing to it; a key another client
// holds is reported, not ignored.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "support/app_fixture.h"
#include "support/isolated_session.h"
#include "support/opened_dialog.h"
#include "support/sound_server.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

using namespace orvalis;
using test::run_tool;

namespace {

// Upper bound in milliseconds for the polling checks. They return as soon as their condition
// holds, so a generous value costs time only when a test fails.
constexpr int WAIT = 10000;

// Runs one xdotool command and returns its trimmed output, or a text starting with "<failed: "
// when the exit code is not 0. Commands such as key, keydown and windowfocus print nothing on
// success, so comparing the result with an empty QString checks that they worked and shows the
// error text when they did not.
QString xdotool(const QStringList& args) {
    const auto result = run_tool(QStringLiteral("xdotool"), args);
    return result.code == 0 ? result.out.trimmed() : QStringLiteral("<failed: %1>").arg(result.err);
}

} // namespace

class TestAppGlobalShortcuts : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void keys_drive_the_player_from_another_window();
    void held_back_key_rewinds_until_released();
    void play_key_follows_the_hold_mode();
    void switched_off_keys_do_nothing();
    void key_held_by_another_client_is_reported();

private:
    // Declared before the window so that it is destroyed after it, the same order cleanup()
    // follows.
    std::unique_ptr<test::AppFixture> _fixture;
    std::unique_ptr<MainWindow> _window;
    QProcess _xterm;
    // Window id as the decimal text xdotool prints, so it can be compared directly with the output
    // of getwindowfocus.
    QString _xterm_id;

    PlayerController* player() const { return test::player_controller(*_window); }
    void open_window(const QByteArray& settings);
    // The xterm takes the focus back, as the typist's word processor has it.
    void focus_xterm();
    // Gives `widget` the focus: its X events come after those of the keys sent before, so
    // once it is active every key that reached the program has been handled.
    void focus_after_the_keys(QWidget& widget);
};

// A QSKIP here skips every test of the class, so each requirement is checked before the xterm is
// started.
void TestAppGlobalShortcuts::initTestCase() {
    // Played through a PulseAudio daemon of the test's own, on a null sink.
    if (!test::shared_sound_server().running())
        QSKIP(qPrintable(test::shared_sound_server().error()));
    if (!test::missing_tool().isEmpty())
        QSKIP(qPrintable(test::missing_tool() +
                         QStringLiteral(" manque : pas de serveur X ni de bus privés")));
    // The tests send X11 key events and hand window ids to xdotool, which has a meaning only when
    // Qt itself runs on the xcb platform.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("pas de serveur X");
    for (const char* tool : {"xdotool", "xterm"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            QSKIP(qPrintable(QStringLiteral("%1 manque").arg(QString::fromLatin1(tool))));
    }
    // The sleep keeps the terminal open for 600 seconds without a shell. It is shared by all the
    // tests and has to outlast them.
    _xterm.start(QStringLiteral("xterm"),
                 {QStringLiteral("-geometry"), QStringLiteral("40x10+900+0"), QStringLiteral("-e"),
                  QStringLiteral("sleep"), QStringLiteral("600")});
    QVERIFY(_xterm.waitForStarted(5000));
    // A started process does not yet have a window on screen, so the search is repeated until it
    // prints an id. The condition stores each attempt in _xterm_id, and a failed search gives a
    // text beginning with '<', which counts as not found yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        !(_xterm_id = xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                               QStringLiteral("--class"), QStringLiteral("xterm")}))
                .isEmpty() &&
            !_xterm_id.startsWith(QLatin1Char('<')),
        WAIT);
    // The search prints one id per line when several windows match. The first is kept, since the
    // focus commands and comparisons need a single id.
    _xterm_id = _xterm_id.section(QLatin1Char('\n'), 0, 0);
}

void TestAppGlobalShortcuts::cleanupTestCase() {
    // The process was never started if initTestCase() skipped early.
    if (_xterm.state() != QProcess::NotRunning) {
        _xterm.kill();
        _xterm.waitForFinished(2000);
    }
}

void TestAppGlobalShortcuts::init() {
    _fixture = std::make_unique<test::AppFixture>();
    QVERIFY(_fixture->valid());
}

void TestAppGlobalShortcuts::cleanup() {
    // The window is missing when a test stopped before open_window() created it.
    if (_window)
        _window->close();
    _window.reset();
    _fixture.reset();
}

// Brings a test to its common starting point: settings written, one 20-second recording selected
// and loaded, the xterm focused. The settings come before the MainWindow is constructed, so they
// are in place when it starts.
void TestAppGlobalShortcuts::open_window(const QByteArray& settings) {
    _fixture->settings(settings);
    const QString folder = _fixture->folder(QStringLiteral("dictees"));
    _fixture->audio_files(folder, {QStringLiteral("a.wav")}, 20000);
    _window = std::make_unique<MainWindow>();
    _window->show();
    QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    test::open_folder(*_window, folder);
    test::dictation_table(*_window)->selectRow(0);
    // Loading is asynchronous. Waiting for the full 20000 ms ensures that later calls to
    // set_position() and play() act on a loaded recording.
    QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), qint64(20000), WAIT);
    focus_xterm();
}

// Three steps, because the focus moves in the X server before Qt hears of it: ask for the change,
// confirm which window the server reports, then let the event loop run until the window sees
// itself as inactive.
void TestAppGlobalShortcuts::focus_xterm() {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), _xterm_id});
    QTRY_COMPARE_WITH_TIMEOUT(xdotool({QStringLiteral("getwindowfocus")}), _xterm_id, WAIT);
    QTRY_VERIFY_WITH_TIMEOUT(!_window->isActiveWindow(), WAIT);
}

void TestAppGlobalShortcuts::focus_after_the_keys(QWidget& widget) {
    xdotool(
        {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(widget.winId())});
    QTRY_VERIFY_WITH_TIMEOUT(widget.isActiveWindow(), WAIT);
}

void TestAppGlobalShortcuts::keys_drive_the_player_from_another_window() {
    open_window(R"({"general": {"global_shortcuts": {"enabled": true}}})");
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    // Num Lock on changes nothing.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    // An X key grab matches the exact modifier state, and Num Lock counts as a modifier, so a grab
    // for the bare key alone would miss these presses. The player is paused, so the position moves
    // only by the jumps: F8 takes 10000 to 13000, F7 brings it back to 10000. Dividing by 100
    // compares tenths of a second, so 13000 to 13099 all give 130.
    player()->set_position(10000);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F8")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(130), WAIT);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F7")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(100), WAIT);
    // The lock state lives in the X server and would carry over into the following tests, so it is
    // toggled back.
    xdotool({QStringLiteral("key"), QStringLiteral("Num_Lock")});
    // The typist's window kept the focus throughout.
    QCOMPARE(xdotool({QStringLiteral("getwindowfocus")}), _xterm_id);

    // The same keys while the window itself has the focus.
    const QString own = QString::number(_window->winId());
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), own});
    // The server moves the focus first and Qt learns of it later; without this wait the key could
    // arrive while the window still counts as inactive.
    QTRY_VERIFY_WITH_TIMEOUT(_window->isActiveWindow(), WAIT);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
}

void TestAppGlobalShortcuts::held_back_key_rewinds_until_released() {
    open_window(R"({"general": {"global_shortcuts": {"enabled": true}}})");
    player()->set_position(15000);
    player()->play();
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QCOMPARE(xdotool({QStringLiteral("keydown"), QStringLiteral("F7")}), QString());
    // Held: paused and going back, as with the rewind pedal.
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    // How far at each tick is the controller's rule, tested on its clock; here it goes back.
    QTRY_VERIFY_WITH_TIMEOUT(player()->position() < 10000, WAIT);
    QCOMPARE(player()->playback_state(), PlaybackState::Paused);
    const qint64 held_at = player()->position();
    QCOMPARE(xdotool({QStringLiteral("keyup"), QStringLiteral("F7")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    // It stopped going back when let go: from where it resumed, it only goes on. (A tick
    // may still go back between the reading above and the release reaching the window.)
    const qint64 resumed_at = player()->position();
    QVERIFY2(resumed_at < held_at + 1000, qPrintable(QString::number(resumed_at)));
    QTRY_VERIFY_WITH_TIMEOUT(player()->position() > resumed_at + 200, WAIT);
}

void TestAppGlobalShortcuts::play_key_follows_the_hold_mode() {
    // "Maintenir pour lire": plays while the key is held, as the play pedal does.
    open_window(R"({"pedal": {"play_mode": "hold"},
                    "general": {"global_shortcuts": {"enabled": true}}})");
    QCOMPARE(xdotool({QStringLiteral("keydown"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QCOMPARE(xdotool({QStringLiteral("keyup"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
}

void TestAppGlobalShortcuts::switched_off_keys_do_nothing() {
    // The proposed keys are there, but not active until switched on.
    open_window(R"({"general": {"global_shortcuts": {"enabled": false}}})");
    player()->set_position(10000);
    const PlaybackState before = player()->playback_state();
    for (const char* key : {"F9", "F7", "F8"})
        QCOMPARE(xdotool({QStringLiteral("key"), QString::fromLatin1(key)}), QString());
    focus_after_the_keys(*_window);
    QCOMPARE(player()->playback_state(), before);
    QCOMPARE(player()->position() / 100, qint64(100));

    // Switched on in the settings dialog, they act at once.
    test::trigger(*_window, "settings");
    auto* dialog = test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
    QVERIFY(dialog);
    dialog->findChild<QCheckBox*>(QStringLiteral("shortcuts_enable"))->setChecked(true);
    dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    focus_xterm();
    QCOMPARE(xdotool({QStringLiteral("key"), QStringLiteral("F9")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
}

void TestAppGlobalShortcuts::key_held_by_another_client_is_reported() {
    // Another program holds F10 on the root window before the window asks for it.
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    QVERIFY(other != nullptr && xcb_connection_has_error(other) == 0);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(other);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, 0xffc7); // F10
    QVERIFY(codes != nullptr);
    xcb_generic_error_t* error =
        xcb_request_check(other, xcb_grab_key_checked(other, 1, screen->root, 0, codes[0],
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    QVERIFY(error == nullptr);
    std::free(codes);
    xcb_key_symbols_free(symbols);

    open_window(R"({"general": {"global_shortcuts": {"enabled": true, "finish_next": "F10"}}})");
    // Beside the counts, which stay in view.
    QVERIFY(_window->findChild<QLabel*>(QStringLiteral("status_notice")));
    QTRY_COMPARE_WITH_TIMEOUT(
        _window->findChild<QLabel*>(QStringLiteral("status_notice"))->text(),
        QStringLiteral("Raccourcis globaux refusés : F10 est déjà pris par un autre programme"),
        WAIT);
    QVERIFY(_window->findChild<QLabel*>(QStringLiteral("status_notice"))->isVisible());
    QVERIFY(test::files_label(*_window)->isVisible());
    QVERIFY(test::status_bar(*_window)->currentMessage().isEmpty());
    // The others still work.
    xdotool({QStringLiteral("key"), QStringLiteral("F9")});
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);

    QString shown;
    QString backend;
    bool others_clear = true;
    bool let_go = false;
    test::trigger(*_window, "settings");
    auto* dialog = test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
    QVERIFY(dialog);
    // While the dialog is open its fields can take the keys: the grab is let go.
    focus_xterm();
    xdotool({QStringLiteral("key"), QStringLiteral("F9")});
    focus_after_the_keys(*dialog);
    let_go = player()->playback_state() == PlaybackState::Playing;
    dialog->findChild<QTabWidget*>(QStringLiteral("settings_tabs"))->setCurrentIndex(2);
    for (const RemoteCommand command : SHORTCUT_COMMANDS) {
        const auto* label = dialog->findChild<QLabel*>(QStringLiteral("shortcut_refusal_") +
                                                       remote_command_name(command));
        if (command == RemoteCommand::FinishNext)
            shown = label->isVisible() ? label->text() : QString();
        else if (label->isVisible())
            others_clear = false;
    }
    backend = dialog->findChild<QLabel*>(QStringLiteral("shortcut_backend"))->text();
    dialog->reject();
    QCOMPARE(shown, QStringLiteral("⚠️  Refusé : F10 est déjà pris par un autre programme"));
    QVERIFY(others_clear);
    QCOMPARE(backend, QStringLiteral("Raccourcis transmis par : X11"));
    QVERIFY(let_go);
    // Grabbed again once it is closed.
    focus_xterm();
    xdotool({QStringLiteral("key"), QStringLiteral("F9")});
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    xcb_disconnect(other);
}

int main(int argc, char** argv) {
    return test::run_isolated(argc, argv, {true}, [](int c, char** v) {
        // QApplication connects to the display when constructed, so it is created inside the
        // callback. It is declared before the test object and thus outlives the widgets that
        // object holds.
        QApplication app(c, v);
        TestAppGlobalShortcuts tests;
        return QTest::qExec(&tests, c, v);
    });
}

#include "tst_app_global_shortcuts.moc"
