// The desktop's media controls drive the window through MPRIS on a session bus of the
// test's own, as playerctl and dbus-send do; what they read and the change signals they
// get follow the player.
#include "app/main_window.h"
#include "support/app_fixture.h"
#include "support/isolated_session.h"
#include "support/sound_server.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSlider>
#include <QTest>

#include <memory>

using namespace orvalis;
using test::run_tool;

namespace {

// Milliseconds. This is only an upper bound: the QTRY macros and qWaitFor return as soon as their
// condition holds, so a large value costs time only when a check is failing.
constexpr int WAIT = 10000;
const QString DEST = QStringLiteral("--dest=org.mpris.MediaPlayer2.orvalis");
const QString PATH = QStringLiteral("/org/mpris/MediaPlayer2");
const QString PLAYER = QStringLiteral("org.mpris.MediaPlayer2.Player");
const QString ROOT = QStringLiteral("org.mpris.MediaPlayer2");

// Gives playerctl's trimmed output, or a text starting with "<failed" when it exits with an error.
// A command that prints nothing can therefore be checked by comparing with an empty QString: that
// proves both that it succeeded and that it had nothing to say.
QString playerctl(const QStringList& args) {
    const auto result =
        run_tool(QStringLiteral("playerctl"),
                 QStringList{QStringLiteral("-p"), QStringLiteral("orvalis")} + args);
    return result.code == 0 ? result.out.trimmed() : QStringLiteral("<failed: %1>").arg(result.err);
}

// dbus-send's print of a property's value: "variant       double 1" becomes "double 1".
QString bus_property(const QString& interface, const QString& name) {
    const auto result =
        run_tool(QStringLiteral("dbus-send"),
                 {QStringLiteral("--session"), QStringLiteral("--print-reply"), DEST, PATH,
                  QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                  QStringLiteral("string:") + interface, QStringLiteral("string:") + name});
    if (result.code != 0)
        return QStringLiteral("<failed: %1>").arg(result.err);
    // Splitting an empty text still gives one (empty) element, so dropping the first line is valid
    // even if the tool printed nothing.
    QStringList lines = result.out.split(QLatin1Char('\n'));
    lines.removeFirst(); // "method return time=…"
    // A value may span several lines, as an array does. Joining them and collapsing the white
    // space gives one line to compare, so an empty array reads "array [ ]" however dbus-send
    // indents it.
    QString text = lines.join(QLatin1Char(' ')).simplified();
    if (text.startsWith(QLatin1String("variant ")))
        text = text.mid(8);
    return text;
}

// Calls a method of the Player interface, with arguments in dbus-send's own notation such as
// "int64:8000000". Because of --print-reply the tool waits for the answer, so true means the
// method has been answered, not merely sent. Effects inside the player may still come later, which
// is why callers poll for them.
bool call(const QString& method, const QStringList& args = {}) {
    const auto result =
        run_tool(QStringLiteral("dbus-send"),
                 QStringList{QStringLiteral("--session"), QStringLiteral("--print-reply"), DEST,
                             PATH, PLAYER + QLatin1Char('.') + method} +
                     args);
    if (result.code != 0)
        qWarning("%s: %s", qPrintable(method), qPrintable(result.err));
    return result.code == 0;
}

// Sets a property of the Player interface. The value must carry its full dbus-send type, variant
// included, for example "variant:double:0", because Properties.Set takes a variant.
bool set_property(const QString& name, const QString& value) {
    return run_tool(QStringLiteral("dbus-send"),
                    {QStringLiteral("--session"), QStringLiteral("--print-reply"), DEST, PATH,
                     QStringLiteral("org.freedesktop.DBus.Properties.Set"),
                     QStringLiteral("string:") + PLAYER, QStringLiteral("string:") + name, value})
               .code == 0;
}

} // namespace

// Each test, and each data row, gets a fresh fixture and window from init, so none depends on the
// state another left behind. Commands mostly go out through the helpers above as separate
// processes, and the result is then checked twice where it matters: directly on the
// PlayerController inside this process, and as a client reads it over the bus. Player changes are
// waited for with the QTRY macros, which keep the event loop running meanwhile.
class TestAppRemoteMpris : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init();
    void cleanup();

    void root_interface();
    void metadata_of_the_loaded_dictation();
    void play_pause_and_stop();
    void seek_and_set_position();
    void rate_picks_the_nearest_speed_data();
    void rate_picks_the_nearest_speed();
    void volume_moves_the_sliders();
    void next_and_previous_step_through_the_list();
    void change_signals();
    void raise_and_quit();

private:
    // Declared before the window so that it is destroyed after it: members go in reverse order,
    // and the window works on the settings and folder the fixture made.
    std::unique_ptr<test::AppFixture> _fixture;
    std::unique_ptr<MainWindow> _window;
    QString _folder;

    // Needs a window, so it is valid only between a completed init and cleanup.
    PlayerController* player() const { return test::player_controller(*_window); }
    // playerctl quotes an object path.
    QString track_id() const {
        // The quotes must go because the id is handed back to dbus-send after "objpath:", where
        // they would not be part of a valid object path.
        return playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:trackid")})
            .remove(QLatin1Char('\''));
    }
    // Read over the bus rather than from the window, so waiting on it covers both the load and its
    // publication to clients.
    QString loaded_name() const {
        return playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")});
    }
    // Selecting a row is what loads a dictation. With the files init makes, row 0 is a.wav and row
    // 1 is b.wav.
    void pick(int row) { test::dictation_table(*_window)->selectRow(row); }
};

void TestAppRemoteMpris::init() {
    ORVALIS_SKIP_WITHOUT_PRIVATE_BUS();
    if (run_tool(QStringLiteral("playerctl"), {QStringLiteral("--version")}).code != 0)
        QSKIP("playerctl manque");
    _fixture = std::make_unique<test::AppFixture>();
    QVERIFY(_fixture->valid());
    // Written before the window is built, so that it starts with this author; the metadata test
    // expects the name back as xesam:artist.
    _fixture->settings(R"({"general": {"author": "Mme Durand"}})");
    _folder = _fixture->folder(QStringLiteral("dictees"));
    // The length is in milliseconds: 20000 here is the 20000000 microseconds clients read as
    // mpris:length, and the end that seeks are held to.
    _fixture->audio_files(_folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav")}, 20000);
    _window = std::make_unique<MainWindow>();
    _window->show();
    test::open_folder(*_window, _folder);
    // Holds the test back until the window's name is on the bus. The list must be exactly
    // "orvalis", so another player on the same bus would make this fail; the private bus checked
    // for above keeps the desktop's own players out.
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("-l")}), QStringLiteral("orvalis"), WAIT);
}

void TestAppRemoteMpris::cleanup() {
    // The pointer is null when init returned before reaching the window, for instance because
    // playerctl is absent.
    if (_window)
        _window->close();
    _window.reset();
    _fixture.reset();
}

// Runs with the folder open but no row picked, which is the state the last two checks depend on.
void TestAppRemoteMpris::root_interface() {
    QCOMPARE(bus_property(ROOT, QStringLiteral("Identity")), QStringLiteral("string \"Orvalis\""));
    QCOMPARE(bus_property(ROOT, QStringLiteral("DesktopEntry")),
             QStringLiteral("string \"io.github.brenwick.orvalis\""));
    QCOMPARE(bus_property(ROOT, QStringLiteral("CanQuit")), QStringLiteral("boolean true"));
    QCOMPARE(bus_property(ROOT, QStringLiteral("CanRaise")), QStringLiteral("boolean true"));
    QCOMPARE(bus_property(ROOT, QStringLiteral("HasTrackList")), QStringLiteral("boolean false"));
    QCOMPARE(bus_property(ROOT, QStringLiteral("SupportedUriSchemes")),
             QStringLiteral("array [ ]"));
    QCOMPARE(bus_property(ROOT, QStringLiteral("SupportedMimeTypes")), QStringLiteral("array [ ]"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("MinimumRate")), QStringLiteral("double 0.5"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("MaximumRate")), QStringLiteral("double 2"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("CanControl")), QStringLiteral("boolean true"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("CanGoNext")), QStringLiteral("boolean true"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("CanGoPrevious")), QStringLiteral("boolean true"));
    // Dictations are picked in the window: an address is accepted and changes nothing.
    QVERIFY(call(QStringLiteral("OpenUri"), {QStringLiteral("string:file:///tmp/x.wav")}));
    // Nothing to play before a pick.
    QCOMPARE(bus_property(PLAYER, QStringLiteral("CanPlay")), QStringLiteral("boolean false"));
    QCOMPARE(bus_property(PLAYER, QStringLiteral("PlaybackStatus")),
             QStringLiteral("string \"Stopped\""));
}

void TestAppRemoteMpris::metadata_of_the_loaded_dictation() {
    pick(1);
    const QString format =
        QStringLiteral("{{xesam:title}}|{{xesam:artist}}|{{mpris:length}}|{{mpris:trackid}}");
    // The last part of the track id varies from load to load, so section() cuts the text at its
    // final slash: "…/track/3'" is compared as "…/track". The opening quote playerctl puts round
    // the path stays in the expected text.
    QTRY_COMPARE_WITH_TIMEOUT(
        playerctl({QStringLiteral("metadata"), QStringLiteral("--format"), format})
            .section(QLatin1Char('/'), 0, -2),
        QStringLiteral("b.wav|Mme Durand|20000000|'/io/github/brenwick/orvalis/track"), WAIT);
    for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
        QCOMPARE(bus_property(PLAYER, QString::fromLatin1(name)), QStringLiteral("boolean true"));
    // Each load is a track of its own.
    const QString first = track_id();
    // Without this check a failed read, which gives a "<failed" text, would also count as
    // different from the second id below.
    QVERIFY(first.startsWith(QLatin1String("/io/github/brenwick/orvalis/track/")));
    pick(0);
    // The new title must be visible before the id is read again, or the id could still be that of
    // b.wav.
    QTRY_COMPARE_WITH_TIMEOUT(loaded_name(), QStringLiteral("a.wav"), WAIT);
    QVERIFY(track_id() != first);
}

void TestAppRemoteMpris::play_pause_and_stop() {
    pick(0);
    QCOMPARE(playerctl({QStringLiteral("play")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QTRY_COMPARE_WITH_TIMEOUT(playerctl({QStringLiteral("status")}), QStringLiteral("Playing"),
                              WAIT);
    // The position read while playing moves on.
    QTRY_VERIFY_WITH_TIMEOUT(
        bus_property(PLAYER, QStringLiteral("Position")) != QStringLiteral("int64 0"), WAIT);
    QCOMPARE(playerctl({QStringLiteral("pause")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Paused"));
    // PlayPause toggles, so each call is followed by a wait for the state it leads to; a second
    // call sent too early would start from an unknown state.
    QVERIFY(call(QStringLiteral("PlayPause")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QVERIFY(call(QStringLiteral("PlayPause")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    QVERIFY(call(QStringLiteral("Play")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    // A rate of zero is a pause to the protocol; the speed stays.
    QVERIFY(set_property(QStringLiteral("Rate"), QStringLiteral("variant:double:0")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Paused, WAIT);
    // Zero is a case apart from the other low rates: 0.1 is raised to the slowest speed, 0.5,
    // while 0 leaves the speed at 1.0 and only pauses.
    QCOMPARE(player()->rate(), 1.0);
    QVERIFY(call(QStringLiteral("Play")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Playing, WAIT);
    QVERIFY(call(QStringLiteral("Stop")));
    QTRY_COMPARE_WITH_TIMEOUT(player()->playback_state(), PlaybackState::Stopped, WAIT);
    QCOMPARE(playerctl({QStringLiteral("status")}), QStringLiteral("Stopped"));
}

void TestAppRemoteMpris::seek_and_set_position() {
    pick(0);
    // The length has to be known before seeking, since the moves below are bounded by it.
    QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), qint64(20000), WAIT);
    // Paused, the position stands still, so the places below can be compared with fixed numbers.
    QVERIFY(call(QStringLiteral("Pause")));
    // SetPosition: microseconds, for the track now loaded.
    const QString track = track_id();
    QVERIFY(call(QStringLiteral("SetPosition"),
                 {QStringLiteral("objpath:") + track, QStringLiteral("int64:8000000")}));
    // The player counts milliseconds: 8000000 microseconds are 8000 ms, and dividing by 100 gives
    // 80. Any place from 8000 to 8099 passes, which allows for a small offset in the player.
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(80), WAIT);
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Position")), QStringLiteral("int64 8000000"));
    // Another track's id is ignored, as the protocol says; the call returns once the window
    // has taken it.
    QVERIFY(call(QStringLiteral("SetPosition"),
                 {QStringLiteral("objpath:/io/github/brenwick/orvalis/track/0"),
                  QStringLiteral("int64:1000000")}));
    // Compared once, without polling: nothing is expected to change, so there is no condition to
    // wait for.
    QCOMPARE(player()->position() / 100, qint64(80));
    // Seek: relative, both ways, held within the file.
    QVERIFY(call(QStringLiteral("Seek"), {QStringLiteral("int64:-3000000")}));
    // 8000 ms less 3000 ms is 5000 ms, so 50. Each wait also fixes the starting point of the next
    // relative move.
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(50), WAIT);
    // playerctl counts in seconds, and the trailing plus makes the move relative: 5000 ms and 4000
    // ms make 9000 ms.
    QCOMPARE(playerctl({QStringLiteral("position"), QStringLiteral("4+")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(90), WAIT);
    // Sixty seconds is more than the whole file in either direction: from 9 s back it stops at 0,
    // and from 0 forward it stops at the end, 20000 ms, which reads as 200.
    QVERIFY(call(QStringLiteral("Seek"), {QStringLiteral("int64:-60000000")}));
    QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(0), WAIT);
    QVERIFY(call(QStringLiteral("Seek"), {QStringLiteral("int64:60000000")}));
    QTRY_COMPARE_WITH_TIMEOUT(player()->position() / 100, qint64(200), WAIT);
}

// The asked rate is text because it is pasted into a dbus-send argument. 1.4 goes to 1.5, which is
// 0.1 away, rather than to 1.25, which is 0.15 away. Rates outside 0.5 to 2 take the nearer end.
void TestAppRemoteMpris::rate_picks_the_nearest_speed_data() {
    QTest::addColumn<QString>("asked");
    QTest::addColumn<double>("speed");
    QTest::newRow("0.8") << QStringLiteral("0.8") << 0.75;
    QTest::newRow("1.4") << QStringLiteral("1.4") << 1.5;
    QTest::newRow("below the minimum") << QStringLiteral("0.1") << 0.5;
    QTest::newRow("above the maximum") << QStringLiteral("3.5") << 2.0;
    QTest::newRow("exact") << QStringLiteral("1.25") << 1.25;
}

// No dictation is picked here, so this also shows that the speed can be set with nothing loaded.
void TestAppRemoteMpris::rate_picks_the_nearest_speed() {
    QFETCH(QString, asked);
    QFETCH(double, speed);
    QVERIFY(set_property(QStringLiteral("Rate"), QStringLiteral("variant:double:") + asked));
    QTRY_COMPARE_WITH_TIMEOUT(player()->rate(), speed, WAIT);
    // arg() writes a double in its shortest form, as dbus-send prints it: 2.0 becomes "double 2"
    // and 0.75 stays "double 0.75".
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Rate")), QStringLiteral("double %1").arg(speed));
    // The box shows one decimal, or two for the speeds that need them: "0.5×" and "2.0×", but
    // "0.75×" and "1.25×".
    QCOMPARE(
        test::named_child<QComboBox>(*test::player_panel(*_window), "speed_box")->currentText(),
        QString::number(speed, 'f', speed == 0.75 || speed == 1.25 ? 2 : 1) + QStringLiteral("×"));
}

void TestAppRemoteMpris::volume_moves_the_sliders() {
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Volume")), QStringLiteral("double 1"));
    QCOMPARE(playerctl({QStringLiteral("volume"), QStringLiteral("0.4")}), QString());
    // The protocol's volume runs from 0 to 1 and the player's from 0 to 100, so 0.4 arrives as 40,
    // and the slider's 70 below is read back as 0.7.
    QTRY_COMPARE_WITH_TIMEOUT(player()->volume(), 40, WAIT);
    QCOMPARE(test::toolbar_volume(*_window)->value(), 40);
    // The window's own slider is seen by the clients.
    test::toolbar_volume(*_window)->setValue(70);
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Volume")), QStringLiteral("double 0.7"));
    // Muted, nothing is heard: the clients see 0, and the volume again once it is undone.
    test::trigger(*_window, "mute");
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Volume")), QStringLiteral("double 0"));
    test::trigger(*_window, "mute");
    QCOMPARE(bus_property(PLAYER, QStringLiteral("Volume")), QStringLiteral("double 0.7"));
}

void TestAppRemoteMpris::next_and_previous_step_through_the_list() {
    pick(0);
    // Next and Previous start from the current dictation, so each step waits until the one before
    // it is loaded.
    QTRY_COMPARE_WITH_TIMEOUT(loaded_name(), QStringLiteral("a.wav"), WAIT);
    QCOMPARE(playerctl({QStringLiteral("next")}), QString());
    QTRY_COMPARE_WITH_TIMEOUT(loaded_name(), QStringLiteral("b.wav"), WAIT);
    QVERIFY(call(QStringLiteral("Previous")));
    QTRY_COMPARE_WITH_TIMEOUT(loaded_name(), QStringLiteral("a.wav"), WAIT);
}

void TestAppRemoteMpris::change_signals() {
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {QStringLiteral("--session"),
                   QStringLiteral("type='signal',path='/org/mpris/MediaPlayer2'")});
    if (!monitor.waitForStarted(5000))
        QSKIP("dbus-monitor manque");
    QString seen;
    // The monitor's output arrives in pieces, so it is gathered in seen and the whole is searched
    // each time. Collapsing the white space puts a signal that dbus-monitor prints over several
    // lines on one, which lets a single text match both a property's name and its value.
    auto saw = [&](const QString& text) {
        seen += QString::fromUtf8(monitor.readAllStandardOutput());
        return seen.simplified().contains(text);
    };
    // A signal of the test's own on the watched path, sent on the window's connection: once
    // the monitor shows it, it has shown all the window sent before.
    int marks = 0;
    auto mark = [&] {
        // The closing underscore keeps one mark from matching inside another: "Mark_1" would be
        // found in "Mark_10", but "Mark_1_" is not.
        const QString member = QStringLiteral("Mark_%1_").arg(++marks);
        QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
            PATH, QStringLiteral("io.github.brenwick.orvalis.Test"), member));
        return QStringLiteral("member=") + member;
    };
    // Discards everything up to now, so that the next wait can't be satisfied by an earlier
    // signal. It sends a new mark and waits for it before emptying the text, since emptying at
    // once would let signals still on their way show up afterwards. False means the mark never
    // came.
    auto clear = [&] {
        const QString sent = mark();
        // The QTRY macros leave the function with a bare return, which a lambda giving a bool
        // can't use; qWaitFor hands back the outcome instead.
        const bool shown = QTest::qWaitFor([&] { return saw(sent); }, WAIT);
        seen.clear();
        return shown;
    };
    // The monitor listens once a mark shows.
    QTRY_VERIFY_WITH_TIMEOUT((mark(), saw(QStringLiteral("member=Mark_"))), WAIT);
    // The wait above sends a new mark at every poll, and several may still be under way when the
    // first one shows. This clears them all out.
    QVERIFY(clear());

    pick(0); // a load: new metadata
    QTRY_VERIFY_WITH_TIMEOUT(saw(QStringLiteral("string \"Metadata\"")), WAIT);
    QVERIFY(saw(QStringLiteral("string \"a.wav\"")));
    QVERIFY(clear());
    // From here the changes are made inside the window, not over the bus: clients must be told of
    // those too.
    player()->play();
    QTRY_VERIFY_WITH_TIMEOUT(
        saw(QStringLiteral("string \"PlaybackStatus\" variant string \"Playing\"")), WAIT);
    QVERIFY(clear());
    player()->pause();
    QTRY_VERIFY_WITH_TIMEOUT(
        saw(QStringLiteral("string \"PlaybackStatus\" variant string \"Paused\"")), WAIT);
    QVERIFY(clear());
    // One step up from the normal speed, 1.0, is 1.25.
    player()->speed_up();
    QTRY_VERIFY_WITH_TIMEOUT(saw(QStringLiteral("string \"Rate\" variant double 1.25")), WAIT);
    QVERIFY(clear());
    test::toolbar_volume(*_window)->setValue(30);
    QTRY_VERIFY_WITH_TIMEOUT(saw(QStringLiteral("string \"Volume\" variant double 0.3")), WAIT);
    QVERIFY(clear());
    // A jump, from the window's own command, is a Seeked with the new place.
    player()->set_position(12000);
    QTRY_VERIFY_WITH_TIMEOUT(saw(QStringLiteral("member=Seeked int64 12000000")), WAIT);
    QVERIFY(clear());
    test::trigger(*_window, "skip_back");
    // The skip goes back three seconds, from 12000 ms to 9000 ms. The figure is exact because
    // playback was paused earlier in the test.
    QTRY_VERIFY_WITH_TIMEOUT(saw(QStringLiteral("member=Seeked int64 9000000")), WAIT);
    // dbus-monitor runs until it is stopped. Waiting for its end keeps the QProcess from being
    // destroyed with the program still running.
    monitor.kill();
    monitor.waitForFinished(2000);
}

void TestAppRemoteMpris::raise_and_quit() {
    _window->showMinimized();
    // Raise and Quit belong to the root interface, while call() puts the Player interface before
    // every method name, so the tool is run directly.
    QVERIFY(run_tool(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"), DEST, PATH,
                      ROOT + QStringLiteral(".Raise")})
                .code == 0);
    QTRY_VERIFY_WITH_TIMEOUT(!_window->isMinimized(), WAIT);
    // Success needs the reply, so the program must answer Quit before it goes away.
    QVERIFY(run_tool(QStringLiteral("dbus-send"),
                     {QStringLiteral("--session"), QStringLiteral("--print-reply"), DEST, PATH,
                      ROOT + QStringLiteral(".Quit")})
                .code == 0);
    // Quit hides the window, but the object belongs to the test and lives on until cleanup, so it
    // can still be asked here.
    QTRY_VERIFY_WITH_TIMEOUT(!_window->isVisible(), WAIT);
    // Closed as the menu's Quit does: the list is saved.
    QVERIFY(QFileInfo::exists(QDir(_folder).filePath(QStringLiteral(".orvalis.json"))));
}

// The application is built inside the callback, from the arguments the callback is given, and
// before the test object, so it outlives the tests and any window they hold.
int main(int argc, char** argv) {
    return test::run_isolated(argc, argv, {}, [](int c, char** v) {
        QApplication app(c, v);
        TestAppRemoteMpris tests;
        return QTest::qExec(&tests, c, v);
    });
}

#include "tst_app_remote_mpris.moc"
