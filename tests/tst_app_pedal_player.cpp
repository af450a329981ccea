// A simulated foot pedal drives the real player panel of the main window through the
// pedal reader: the reports go through the HID adapter, the reader's thread and the
// queued connections the window makes.
#include "app/main_window.h"
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_controller.h"
#include "playback/core/player_controller.h"
#include "playback/ui/player_panel.h"
#include "support/fake_hidapi.h"
#include "support/manual_clock.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

// Feeds raw HID reports to a fake pedal and checks what the real player of a MainWindow does with
// them. init() builds a fresh home folder, pedal and window for each test and swaps the player's
// clock for a manual one, so winding advances when a test moves that clock, while playback itself
// runs in real time. Reports travel through another thread, so their effects are awaited with QTRY
// checks. load_and_play() brings the player to a known position before a pedal is pressed;
// cleanup() closes the window before destroying it.
class TestAppPedalPlayer : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init();
    void cleanup();

    void rewind_pedal_held_and_released();
    void play_pedal_toggles();
    void fourth_pedal_finishes_and_picks_the_next();
    void held_pedal_stops_winding_when_its_reader_goes_data();
    void held_pedal_stops_winding_when_its_reader_goes();

private:
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<MainWindow> _window;
    // The key by which the fake HID layer knows the pedal; queueing reports, unplugging,
    // replugging and failing a read all name it.
    QByteArray _path;
    // The player's clock: the pedal's ticks come when the test moves it.
    test::ManualClock* _clock = nullptr;
    // A wind runs: its ticks wait on the clock.
    bool winding() const { return _clock->active_timers() > 0; }
    void load_and_play(qint64 from_ms);
};

void TestAppPedalPlayer::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // Set before the window is built, so that what it looks up under HOME lands in the temporary
    // folder.
    qputenv("HOME", _home->path().toUtf8());
    fake::reset();
    QVERIFY(decide_hid_available());
    _path = fake::add_pedal(0x07b4, 0x0111, QStringLiteral("RS28"))[0];
    _window = std::make_unique<MainWindow>();
    auto clock = std::make_unique<test::ManualClock>();
    // The raw pointer is taken before the move below hands the clock to the player; from then on
    // it is valid just as long as the player keeps that clock.
    _clock = clock.get();
    test::player_controller(*_window)->set_clock(std::move(clock));
    // Reports are queued only after the panel shows the pedal as connected, since the reader opens
    // it on its own time.
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());
}

void TestAppPedalPlayer::cleanup() {
    // Null when init() stopped before it reached the window.
    if (_window)
        _window->close();
    _window.reset();
}

// Leaves the player playing from about from_ms. The order matters: the duration must be known
// before the seek, and the seek must have landed before playback starts to move the position.
void TestAppPedalPlayer::load_and_play(qint64 from_ms) {
    const QString file = _home->filePath(QStringLiteral("dictee.wav"));
    QVERIFY(test::write_tone_wav(file, 20000));
    PlayerController* player = test::player_controller(*_window);
    player->load_file(file);
    QTRY_VERIFY(player->engine()->duration() > 0);
    player->engine()->seek(from_ms);
    // A seek need not land on the exact millisecond: for 10000, anything from 9701 to 10299
    // passes.
    QTRY_VERIFY(qAbs(player->engine()->position() - from_ms) < 300);
    player->toggle_play();
    QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Playing);
}

void TestAppPedalPlayer::rewind_pedal_held_and_released() {
    load_and_play(10000);
    PlayerController* player = test::player_controller(*_window);

    fake::queue_report(_path, {0x00, 0x04});
    QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Paused);
    QVERIFY(winding());
    // Read once the player is paused, so that nothing but the wind moves the position from here.
    const qint64 held_at = player->engine()->position();
    // Held: it keeps stepping back, 500 ms at each tick.
    _clock->advance(300);
    // Three steps of 500 ms within the 300 ms advanced, so one tick per 100 ms. The manual clock
    // runs them inside advance(), which is why the check needs no waiting.
    QCOMPARE(player->engine()->position(), held_at - 1500);

    // A report with no bit set is the release. The player was playing when the pedal went down, so
    // it plays again.
    fake::queue_report(_path, {0x00, 0x00});
    QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Playing);
    QVERIFY(!winding());
    // Playback is moving again, so an exact position cannot be expected: held at 10000, it
    // restarts from 8500 and runs on.
    QVERIFY(player->engine()->position() < held_at);
}

void TestAppPedalPlayer::play_pedal_toggles() {
    load_and_play(0);
    PlayerController* player = test::player_controller(*_window);

    fake::queue_report(_path, {0x00, 0x02});
    QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Paused);
    // Releasing the play pedal does nothing.
    fake::queue_report(_path, {0x00, 0x00});
    // If the release toggled too, the sequence would be paused, playing, paused, and the next
    // check would fail.
    fake::queue_report(_path, {0x00, 0x02});
    QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Playing);
    // An empty queue shows that the release was really read and not still waiting.
    QTRY_COMPARE(fake::pending_reports(_path), std::size_t(0));
}

void TestAppPedalPlayer::fourth_pedal_finishes_and_picks_the_next() {
    // The RS28 goes; a Philips ACC2330 comes, and the reconnect takes its built-in profile.
    fake::unplug(_path, QStringLiteral("gone"));
    const QByteArray philips = fake::add_pedal(0x0911, 0x091a, QStringLiteral("ACC2330"))[0];
    test::trigger(*_window, "reconnect_pedal");
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());

    const QString folder = _home->filePath(QStringLiteral("dictees"));
    QVERIFY(QDir().mkpath(folder));
    for (const char* name : {"a.wav", "b.wav"})
        QVERIFY(test::write_tone_wav(QDir(folder).filePath(QString::fromLatin1(name)), 2000));
    test::open_folder(*_window, folder);
    DictationTable* table = test::dictation_table(*_window);
    table->selectRow(0);
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  a.wav"));

    // This pedal sends four bytes with its buttons in the first one, where the RS28 sends two and
    // uses the second.
    fake::queue_report(philips, {0x08, 0x00, 0x00, 0x00});
    fake::queue_report(philips, {0x00, 0x00, 0x00, 0x00});
    // The label showed a.wav before the press, so b.wav can appear only through the move to the
    // next row.
    QTRY_COMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  b.wav"));
    QCOMPARE(test::shown_record(table, 0)->status, DictationStatus::DONE);
    // The list was saved, as the command does.
    QVERIFY(QFileInfo::exists(QDir(folder).filePath(QStringLiteral(".orvalis.json"))));
}

void TestAppPedalPlayer::held_pedal_stops_winding_when_its_reader_goes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("bit"); // 0x04 rewind, 0x08 forward
    QTest::newRow("rewind held, unplugged") << "unplug" << 0x04;
    QTest::newRow("rewind held, read fails") << "read" << 0x04;
    QTest::newRow("rewind held, reader stopped as for the settings") << "stop" << 0x04;
    // The one row that starts from a paused player; the test pauses it when it sees this bit.
    QTest::newRow("forward held while paused, unplugged") << "unplug" << 0x08;
}

void TestAppPedalPlayer::held_pedal_stops_winding_when_its_reader_goes() {
    QFETCH(QString, how);
    QFETCH(int, bit);
    load_and_play(10000);
    PlayerController* player = test::player_controller(*_window);
    if (bit == 0x08) {
        player->toggle_play();
        QTRY_COMPARE(player->engine()->state(), PlaybackEngine::State::Paused);
    }
    // The data column holds an int, and a braced list of bytes refuses the narrowing without a
    // cast.
    fake::queue_report(_path, {0x00, static_cast<std::uint8_t>(bit)});
    QTRY_VERIFY(winding());

    // No release is queued in any of the three cases: the wind has to end because the reader is
    // gone, or it would run on with nobody holding the pedal.
    if (how == QLatin1String("unplug"))
        fake::unplug(_path, QStringLiteral("gone"));
    else if (how == QLatin1String("read"))
        fake::fail_next_read(_path, QStringLiteral("Broken pipe"));
    else
        test::pedal_controller(*_window)->stop(PedalController::REPLACE_WAIT_MS);
    QTRY_VERIFY(!winding());
    // Back and held again, the pedal winds only while held.
    if (how == QLatin1String("unplug"))
        fake::replug(_path);
    // After a deliberate stop the test asks for the reconnection itself; after a replug or a
    // failed read it just waits for the pedal to come back.
    if (how == QLatin1String("stop"))
        test::trigger(*_window, "reconnect_pedal");
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());
    // Starts from a released pedal, so that the next report is a new press.
    fake::queue_report(_path, {0x00, 0x00});
    fake::queue_report(_path, {0x00, static_cast<std::uint8_t>(bit)});
    QTRY_VERIFY(winding());
    fake::queue_report(_path, {0x00, 0x00});
    QTRY_VERIFY(!winding());
}

QTEST_MAIN(TestAppPedalPlayer)
#include "tst_app_pedal_player.moc"
