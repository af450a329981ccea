// The player panel with real playback through its engine: transport, skips, speeds,
// volume and mute, end of file, the pedal holds on the controller's clock, pedal status, style and
// theme.

#include "appearance/palette.h"
#include "base/clock_text.h"
#include "playback/ui/device_output.h"
#include "playback/ui/player_panel.h"
#include "playback/ui/waveform_widget.h"
#include "support/audio_fixtures.h"
#include "support/manual_clock.h"
#include "support/monitor_recorder.h"
#include "support/panel_parts.h"
#include "support/queued_events.h"
#include "support/sound_server.h"
#include "support/test_audio.h"
#include "support/widget_look.h"

#include <sndfile.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdlib>
#include <memory>

using namespace orvalis;
using Source = PlayerController::InputSource;

namespace {
// Upper limit in milliseconds for each wait on real loading and playback. It must stay above the
// time the longest stretch played in a test takes.
constexpr int WAIT = 15000;
} // namespace

// Runs the panel and its controller over a real engine that plays to a private sound server. Two
// clocks are at work: playback advances in real time, so its effects are waited for with QTRY
// checks, while the ticks of the pedals come from the manual clock and can be compared at once.
// Tests drive the controller or a widget and then look at the engine and at what the panel shows.
// init() builds a new controller and panel each time, and cleanup() takes them down in reverse.
class TestPlayerPanel : public QObject {
    Q_OBJECT

private:
    // Made in initTestCase() after the check for the sound server, so a skipped run creates no
    // directory.
    std::unique_ptr<QTemporaryDir> _dir;
    // The controller the panel shows, on the application's output and a clock the test
    // moves: the pedal's ticks come exactly when the test says.
    std::unique_ptr<PlayerController> _player;
    // Borrowed from _player, which owns the clock, so it is good until cleanup().
    test::ManualClock* _clock = nullptr;
    // Works on the controller in _player through a plain pointer and has to be destroyed before
    // it.
    std::unique_ptr<PlayerPanel> _panel;
    QString _ten_seconds;

    // Asking for the engine makes it if there is none yet. A test that looks at has_engine()
    // therefore must not come through here first.
    PlaybackEngine* player() const { return _player->engine(); }

    // Loads a generated file and waits until the player knows its duration.
    void load(const QString& file, qint64 duration) {
        // The known duration is the sign that the file is open. The waveform is read separately,
        // and tests that need it wait for its samples themselves.
        _player->load_file(file);
        QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), duration, WAIT);
    }

    // Pauses at `ms`, so that positions stay put while the test looks at them.
    void pause_at(qint64 ms) {
        // Goes to the engine directly and not through the controller's commands. A file that was
        // loaded and never played ends up Paused as well, so the tests after this start from
        // Paused and not from Stopped.
        player()->pause();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Paused, WAIT);
        // Waits for the pause before seeking, since sound still playing could carry the position
        // past the target and the exact comparison would not hold.
        player()->seek(ms);
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), ms, WAIT);
    }

    // How fast the position of a playing file advances, measured over a stretch of it once
    // playback has settled, against the wall clock: within a fifth of `rate`.
    void check_rate(double rate) {
        // Leaves the start of playback out of the measurement, where the position may not yet
        // advance evenly.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() >= 300, WAIT);
        QElapsedTimer clock;
        clock.start();
        const qint64 from = player()->position();
        // Scaled by the rate so that the stretch lasts about 1.5 s of real time whatever the
        // speed: 1125 ms of the file at 0.75, 3000 ms at 2.0.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() >= from + 1500 * rate, WAIT);
        // Milliseconds of the file for each real one. For 0.75 the limit lies at 0.875, halfway to
        // normal speed: 0.80 passes and 0.90 fails. The rate must not be 1.0, where both distances
        // are equal and the check cannot pass.
        const double measured =
            static_cast<double>(player()->position() - from) / static_cast<double>(clock.elapsed());
        // Nearer the chosen rate than normal speed: what tells the fault apart, while a
        // loaded machine's audio sink may lag a little.
        QVERIFY2(std::abs(measured - rate) < std::abs(measured - 1.0),
                 qPrintable(QStringLiteral("rate %1, measured %2").arg(rate).arg(measured)));
    }

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        if (!test::shared_sound_server().running())
            QSKIP(qPrintable(test::shared_sound_server().error()));
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // From here on whatever looks up HOME in this process finds the temporary directory and
        // not the home of the user running the tests.
        qputenv("HOME", _dir->path().toLocal8Bit());
        _ten_seconds = _dir->filePath(QStringLiteral("ten.wav"));
        QVERIFY(test::write_tone_wav(_ten_seconds, 10000));
    }
    void init() {
        // The panel takes its look from the application's style sheet, as in the program.
        set_theme(QStringLiteral("light"));
        // Comes after set_theme(), which sets the colours the sheet is read with, and before the
        // panel is built.
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        auto clock = std::make_unique<test::ManualClock>();
        _clock = clock.get();
        // Real device outputs, so playing takes real time. The manual clock governs the
        // controller's own timers, such as the pedal ticks.
        _player = std::make_unique<PlayerController>(&make_device_output, std::move(clock));
        _panel = std::make_unique<PlayerPanel>(_player.get());
        // The painting tests read fixed pixels, among them x 400 for the middle and 796 for the
        // right margin, which count on this size.
        _panel->resize(800, 180);
    }
    void cleanup() {
        // The panel goes first because it was given a plain pointer to the controller.
        _panel.reset();
        _player.reset();
    }

    // The state before any file is loaded, with the default settings: normal speed, full volume,
    // no pedal. The light theme set in init() gives the colours.
    void built_as_described() {
        QCOMPARE(test::start_button(*_panel)->text(), QStringLiteral("\u23EE"));
        QCOMPARE(test::rewind_button(*_panel)->text(), QStringLiteral("\u23EA"));
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("\u25B6"));
        QCOMPARE(test::forward_button(*_panel)->text(), QStringLiteral("\u23E9"));
        QCOMPARE(test::end_button(*_panel)->text(), QStringLiteral("\u23ED"));
        QCOMPARE(test::start_button(*_panel)->toolTip(), QStringLiteral("Début (Home)"));
        QCOMPARE(test::rewind_button(*_panel)->toolTip(), QStringLiteral("Reculer 3s"));
        QCOMPARE(test::play_button(*_panel)->toolTip(), QStringLiteral("Lecture / Pause (Espace)"));
        QCOMPARE(test::forward_button(*_panel)->toolTip(), QStringLiteral("Avancer 3s"));
        QCOMPARE(test::end_button(*_panel)->toolTip(), QStringLiteral("Fin"));
        for (QPushButton* b : {test::start_button(*_panel), test::rewind_button(*_panel),
                               test::forward_button(*_panel), test::end_button(*_panel)})
            QCOMPARE(b->size(), QSize(36, 36));
        QCOMPARE(test::play_button(*_panel)->size(), QSize(44, 44));
        QCOMPARE(test::play_button(*_panel)->objectName(), QStringLiteral("accent"));

        QCOMPARE(test::speed_box(*_panel)->count(), 6);
        const QStringList speeds{"0.5×", "0.75×", "1.0×", "1.25×", "1.5×", "2.0×"};
        for (int i = 0; i < 6; ++i)
            QCOMPARE(test::speed_box(*_panel)->itemText(i), speeds[i]);
        // Index 2 is the 1.0× entry, the same index the controller starts with.
        QCOMPARE(test::speed_box(*_panel)->currentIndex(), 2);
        QCOMPARE(test::speed_box(*_panel)->width(), 75);

        QCOMPARE(test::position_label(*_panel)->text(), QStringLiteral("00:00"));
        QCOMPARE(test::duration_label(*_panel)->text(), QStringLiteral("00:00"));
        // Masked, because alignment() holds the vertical flags as well.
        QCOMPARE(test::duration_label(*_panel)->alignment() & Qt::AlignRight, Qt::AlignRight);
        QCOMPARE(test::pedal_label(*_panel)->text(),
                 QStringLiteral("🦶 Pédalier: non connecté"));
        QCOMPARE(test::pedal_label(*_panel)->alignment() & Qt::AlignRight, Qt::AlignRight);
        // With no file the range is empty, so the handle has nowhere to go.
        QCOMPARE(test::seek_slider(*_panel)->maximum(), 0);
        QCOMPARE(test::volume_slider(*_panel)->maximum(), 100);
        QCOMPARE(test::volume_slider(*_panel)->value(), 100);
        QCOMPARE(test::volume_slider(*_panel)->width(), 80);
        QCOMPARE(_player->engine()->volume(), 1.0);
        QVERIFY(!_player->engine()->is_muted());
        QCOMPARE(player()->rate(), 1.0);
        QVERIFY(player()->output() != nullptr);
        // No pedal tick runs.
        QCOMPARE(_clock->active_timers(), 0);
        QVERIFY(!_panel->pedal_connected());
        // samples() is an optional and stays empty until a waveform has been read.
        QVERIFY(!test::waveform_view(*_panel)->samples());

        // Dim captions in their sizes, round buttons with the text colour's glyphs.
        const std::pair<QLabel*, int> captions[] = {{test::position_label(*_panel), 11},
                                                    {test::duration_label(*_panel), 11},
                                                    {test::speed_label(*_panel), 11},
                                                    {test::speaker_label(*_panel), 14},
                                                    {test::pedal_label(*_panel), 10}};
        for (const auto& [label, px] : captions) {
            QCOMPARE(test::text_colour(label), QStringLiteral("#66758A"));
            QCOMPARE(label->font().pixelSize(), px);
        }
        QPushButton* rewind = test::rewind_button(*_panel);
        QCOMPARE(test::text_colour(rewind), QStringLiteral("#1F2937"));
        QCOMPARE(rewind->font().pixelSize(), 14);
        // The point lies on the centre line of the 36 px button near its top, above the glyph, and
        // so shows the face colour.
        QCOMPARE(test::painted_colour(rewind, QPoint(18, 4)), QStringLiteral("#EEF3FB"));
    }

    void known_to_style_sheets_by_its_class() {
        // Style sheets name a class inside a namespace with "--".
        QCOMPARE(QString::fromLatin1(_panel->metaObject()->className()),
                 QStringLiteral("orvalis::PlayerPanel"));
        // The line break in front ties the selector to the start of a line, so a longer selector
        // ending in the same name does not count.
        QVERIFY(APPLICATION_STYLESHEET.contains(QStringLiteral("\norvalis--PlayerPanel {")));
        // Without this attribute Qt does not draw the background and border of a style sheet on a
        // custom QWidget subclass, and the rule above would have no effect.
        QVERIFY(_panel->testAttribute(Qt::WA_StyledBackground));
    }

    void paints_its_rule_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << QStringLiteral("light");
        QTest::newRow("dark") << QStringLiteral("dark");
    }
    void paints_its_rule() {
        QFETCH(QString, theme);
        set_theme(theme);
        // The order matters: theme first, then the application's sheet, then apply_theme() for the
        // looks the panel sets itself.
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        _panel->apply_theme();
        const QImage image = _panel->grab().toImage();
        const QColor surface(COLORS.surface);
        const QColor accent(COLORS.accent);
        // A 2 px accent line along the top, the surface colour below it in the margins.
        QCOMPARE(image.pixelColor(400, 0), accent);
        QCOMPARE(image.pixelColor(400, 1), accent);
        // Row 2 is the first one below the accent line. x 3 and x 796 lie in the side margins,
        // clear of the child widgets.
        QCOMPARE(image.pixelColor(3, 2), surface);
        QCOMPARE(image.pixelColor(3, 120), surface);
        QCOMPARE(image.pixelColor(796, 170), surface);
        // The labels and sliders show the surface around their contents, not bg boxes.
        const auto at = [&](QWidget* w, int x, int y) {
            return image.pixelColor(w->mapTo(_panel.get(), QPoint(x, y)));
        };
        QCOMPARE(at(test::pedal_label(*_panel), 2, 1), surface);
        // x 44 is the last column of the 45 px label, to the right of its text.
        QCOMPARE(at(test::position_label(*_panel), 44, 1), surface);
        QCOMPARE(at(test::speed_label(*_panel), 1, 1), surface);
        QCOMPARE(at(test::seek_slider(*_panel), 1, 1), surface);
        QCOMPARE(at(test::volume_slider(*_panel), 1, 1), surface);
        // Each skip button has room for its glyph: it spans several columns.
        for (QPushButton* b : {test::start_button(*_panel), test::rewind_button(*_panel),
                               test::forward_button(*_panel), test::end_button(*_panel)}) {
            const QImage button = b->grab().toImage();
            // Taken on the centre line, above the rows searched for the glyph.
            const QColor face = button.pixelColor(18, 6);
            int columns = 0;
            // Searches the middle of the 36 px button, columns 6 to 29 and rows 10 to 26, so that
            // the border and the round corners are not taken for ink.
            for (int x = 6; x < 30; ++x) {
                bool ink = false;
                for (int y = 10; y < 27 && !ink; ++y) {
                    const QColor c = button.pixelColor(x, y);
                    // Adds up the differences of the three channels. The light theme's glyph
                    // colour #1F2937 on the face #EEF3FB gives 207 + 202 + 196 = 605, while the
                    // faint edge of a smoothed glyph can stay below 60.
                    ink = std::abs(c.red() - face.red()) + std::abs(c.green() - face.green()) +
                              std::abs(c.blue() - face.blue()) >
                          60;
                }
                columns += ink ? 1 : 0;
            }
            // At least 8 of the 24 columns must hold ink. A glyph squeezed or cut off by the
            // button's padding would cover fewer.
            QVERIFY2(columns >= 8, qPrintable(b->text() + QString::number(columns)));
        }
    }

    void nothing_loaded_stays_at_zero() {
        // Pointers to the five commands, so that each is tried and checked in turn without a file.
        for (auto op : {&PlayerController::skip_back, &PlayerController::skip_forward,
                        &PlayerController::goto_start, &PlayerController::goto_end,
                        &PlayerController::stop_playback}) {
            (_player.get()->*op)();
            QCOMPARE(player()->position(), qint64(0));
            QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        }
        // Lets through what the commands may have queued, then checks again: a late event must not
        // move or start anything either.
        QVERIFY(test::deliver_queued_events());
        QCOMPARE(player()->position(), qint64(0));
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
    }

    void plays_pauses_and_follows() {
        load(_ten_seconds, 10000);
        QCOMPARE(test::duration_label(*_panel)->text(), QStringLiteral("00:10"));
        QCOMPARE(test::seek_slider(*_panel)->maximum(), 10000);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        // The waveform is read apart from the playback and may come later than the duration.
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*_panel)->samples().has_value(), WAIT);

        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        // Compared without waiting: once the engine says Playing the button must already show it.
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("⏸"));
        // The time label counts whole seconds, so it can leave 00:00 no sooner than this.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() >= 1000, WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(test::position_label(*_panel)->text() != QStringLiteral("00:00"),
                                 WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(test::seek_slider(*_panel)->value() > 0, WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*_panel)->position() > 0.0, WAIT);

        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Paused, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        const qint64 paused = player()->position();
        // Positions still queued from before the pause would show up here.
        QVERIFY(test::deliver_queued_events());
        QCOMPARE(player()->position(), paused);

        // Dragging the seek handle moves playback.
        test::seek_slider(*_panel)->setSliderDown(true);
        // With the handle down Qt reports this as a move by the user, through sliderMoved, which a
        // plain setValue() would not do.
        test::seek_slider(*_panel)->setSliderPosition(6500);
        test::seek_slider(*_panel)->setSliderDown(false);
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(6500), WAIT);
        // 6500 ms shows as 00:06, since the label drops the part of a second.
        QTRY_COMPARE_WITH_TIMEOUT(test::position_label(*_panel)->text(), QStringLiteral("00:06"),
                                  WAIT);
        // The waveform takes its position as a fraction of the file: 6500 of 10000 is 0.65.
        QTRY_COMPARE_WITH_TIMEOUT(test::waveform_view(*_panel)->position(), 0.65, WAIT);

        _player->stop_playback();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Stopped, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
    }

    // The first play of a panel is heard at once, and the position follows what is heard:
    // a sink left idle (another program's sound ended a moment ago) renders ahead in long
    // blocks and takes a stream that comes only now in at the end of its block, a second
    // or two later, while the panel says it plays.
    void first_play_heard_at_once_and_told_as_heard() {
        // paplay plays the other program's sound and parec belongs to the same package. Without
        // either of them the test is skipped, not failed.
        for (const char* tool : {"paplay", "parec"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 (pulseaudio-utils) is not installed")
                                     .arg(QString::fromLatin1(tool))));
        }
        const test::SoundServer& server = test::shared_sound_server();
        _panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(_panel.get()));
        // The engine is made by the first paint. Waiting for it keeps the time that takes out of
        // the delay measured below.
        QTRY_VERIFY_WITH_TIMEOUT(_player->has_engine(), WAIT);

        const QString chime = _dir->filePath(QStringLiteral("chime.wav"));
        QVERIFY(test::write_tone_wav(chime, 300));
        // Waited for until it ends, which leaves the sink in the idle state this test is about.
        std::unique_ptr<QProcess> other(server.tool(QStringLiteral("paplay"), {chime}));
        QVERIFY(other->waitForFinished(WAIT));
        QCOMPARE(other->exitCode(), 0);
        // Started after the chime has ended and before the play, so the recording covers the
        // onset.
        test::MonitorRecorder monitor;
        QVERIFY(monitor.start(server));
        load(_ten_seconds, 10000);

        // Time from the recorder's own clock, the one first_loud() works with, so that the values
        // can be subtracted from one another.
        const double played = test::MonitorRecorder::now_ms();
        _player->toggle_play();
        QTest::qWait(500);
        // Read right before the position, as the two are compared as one moment.
        const double now = test::MonitorRecorder::now_ms();
        const qint64 told = player()->position();
        // What the sink played until then reaches the recorder a little later.
        QTRY_VERIFY_WITH_TIMEOUT(monitor.first_loud(played, 0.05F, now) >= 0.0, WAIT);
        // The first moment between the play and now at which the recording is louder than 0.05. A
        // negative result means nothing was heard.
        const double onset = monitor.first_loud(played, 0.05F, now);
        QVERIFY2(onset >= 0.0, qPrintable(QStringLiteral("nothing heard %1 ms after the play, "
                                                         "the position told %2 ms")
                                              .arg(now - played)
                                              .arg(told)));
        QVERIFY2(onset - played < 150.0,
                 qPrintable(QStringLiteral("heard %1 ms after the play").arg(onset - played)));
        // How long the sound has been audible. With the play at 0, the onset at 80 and now at 500
        // it is 420 ms, and the told position must then lie between 270 and 570.
        const double heard = now - onset;
        QVERIFY2(std::abs(static_cast<double>(told) - heard) <= 150.0,
                 qPrintable(
                     QStringLiteral("the position told %1 ms, heard %2 ms").arg(told).arg(heard)));
    }

    void skips_stop_at_both_ends() {
        load(_ten_seconds, 10000);
        // Less than one skip of 3000 from the start, so the skip ends at 0 and not at -1800.
        pause_at(1200);
        _player->skip_back();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(0), WAIT);
        pause_at(5000);
        _player->skip_back();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(2000), WAIT);
        _player->skip_forward();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(5000), WAIT);
        // 9000 + 3000 would lie past the end, so the skip stops at 10000.
        pause_at(9000);
        _player->skip_forward();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(10000), WAIT);
        _player->goto_start();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(0), WAIT);
        // The end is a position like any other here: the engine was paused and is only moved, not
        // played to its end.
        _player->goto_end();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(10000), WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(test::position_label(*_panel)->text(), QStringLiteral("00:10"),
                                  WAIT);
    }

    void skip_step_follows_the_setting() {
        load(_ten_seconds, 10000);
        _player->set_skip_ms(5000);
        // The tooltips follow the setting in the same call, with no wait.
        QCOMPARE(test::rewind_button(*_panel)->toolTip(), QStringLiteral("Reculer 5s"));
        QCOMPARE(test::forward_button(*_panel)->toolTip(), QStringLiteral("Avancer 5s"));
        pause_at(6000);
        _player->skip_back();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(1000), WAIT);
        _player->skip_forward();
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(6000), WAIT);
        // Half seconds are written with a decimal comma, as the texts are French, while whole
        // seconds have no decimals.
        _player->set_skip_ms(1500);
        QCOMPARE(test::rewind_button(*_panel)->toolTip(), QStringLiteral("Reculer 1,5s"));
        QCOMPARE(test::forward_button(*_panel)->toolTip(), QStringLiteral("Avancer 1,5s"));
        // Zero is no usable step: the controller goes back to the default SKIP_MS, which the
        // tooltip shows as 3s.
        _player->set_skip_ms(0);
        QCOMPARE(_player->skip_ms(), SKIP_MS);
        QCOMPARE(test::rewind_button(*_panel)->toolTip(), QStringLiteral("Reculer 3s"));
    }

    void end_of_file_stops() {
        load(_ten_seconds, 10000);
        // Leaves 700 ms to play, so the end comes soon but Playing can still be seen before it.
        pause_at(9300);
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        // Running out ends in Stopped, not Paused, and reached_end() below tells it from a stop by
        // command.
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Stopped, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        QVERIFY(player()->reached_end());
        // Play again starts over.
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        // The position was at the end, so a value under 9000 shows that playing began again from
        // the start.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() < 9000, WAIT);
    }

    // The file after one played to its end shows at its start, as when it is opened first.
    void next_file_after_the_end_starts_at_its_beginning() {
        load(_ten_seconds, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*_panel)->samples().has_value(), WAIT);
        pause_at(9700);
        _player->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->reached_end(), WAIT);
        // Makes sure the panel itself has taken in the end position, which is the state the next
        // file must not inherit.
        QTRY_COMPARE_WITH_TIMEOUT(test::waveform_view(*_panel)->position(), 1.0, WAIT);

        const QString other = _dir->filePath(QStringLiteral("next.wav"));
        QVERIFY(test::write_tone_wav(other, 4000));
        load(other, 4000);
        // Checked through is_loading() and not through samples() alone, since the samples of the
        // former file could still be there for a moment.
        QTRY_VERIFY_WITH_TIMEOUT(!test::waveform_view(*_panel)->is_loading(), WAIT);
        QVERIFY(test::waveform_view(*_panel)->samples().has_value());
        QCOMPARE(test::position_label(*_panel)->text(), QStringLiteral("00:00"));
        QCOMPARE(test::seek_slider(*_panel)->value(), 0);
        QCOMPARE(test::waveform_view(*_panel)->position(), 0.0);

        // A second panel with a controller of its own that never saw another file, as the
        // reference for the comparison below.
        PlayerPanel fresh;
        // The images are compared pixel by pixel, so both waveforms need the same size.
        fresh.resize(_panel->size());
        fresh.controller()->load_file(other);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(fresh)->samples().has_value(), WAIT);
        QCOMPARE(test::waveform_view(*_panel)->grab().toImage(),
                 test::waveform_view(fresh)->grab().toImage());
    }

    void speeds() {
        load(_ten_seconds, 10000);
        const QList<double> rates{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
        _player->speed_up();
        QCOMPARE(test::speed_box(*_panel)->currentIndex(), 3);
        QCOMPARE(player()->rate(), 1.25);
        // Index 3 plus four steps would be 7. The speed stops at the last entry, 5.
        for (int i = 0; i < 4; ++i)
            _player->speed_up();
        QCOMPARE(test::speed_box(*_panel)->currentIndex(), 5);
        QCOMPARE(player()->rate(), 2.0);
        // Down from index 5, the rates met are those at 4, 3, 2, 1 and 0. The step after the loop
        // finds no slower one and stays at 0.5.
        for (int i = 4; i >= 0; --i) {
            _player->speed_down();
            QCOMPARE(player()->rate(), rates[i]);
        }
        _player->speed_down();
        QCOMPARE(test::speed_box(*_panel)->currentIndex(), 0);
        QCOMPARE(player()->rate(), 0.5);

        // At double speed a second of playing covers about two seconds of the file.
        for (int i = 0; i < 5; ++i)
            _player->speed_up();
        // Back to the start, so that the 4000 ms waited for below have to be played.
        pause_at(0);
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() >= 4000, WAIT);
    }

    // The typist's speed holds for every dictation, whether it is played once loaded or at
    // once (auto-play): the position must advance at that rate, not only report it.
    void speed_holds_for_the_next_dictation_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("play_at_once");
        // The index is the entry in the speed box: 1 is 0.75× and 5 is 2.0×. Normal speed is not
        // among the rows, as check_rate() cannot tell it from a speed that was lost.
        QTest::newRow("0.75, played once loaded") << 1 << false;
        QTest::newRow("0.75, played at once") << 1 << true;
        QTest::newRow("2.0, played once loaded") << 5 << false;
        QTest::newRow("2.0, played at once") << 5 << true;
    }
    void speed_holds_for_the_next_dictation() {
        QFETCH(int, index);
        QFETCH(bool, play_at_once);
        const double rates[] = {0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
        const double rate = rates[index];
        load(_ten_seconds, 10000);
        // Chosen in the box as the typist would, so the choice travels from the panel through the
        // controller to the engine.
        test::speed_box(*_panel)->setCurrentIndex(index);
        _player->toggle_play();
        // The first file has to be really playing, so that the second one replaces a running
        // playback.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 0, WAIT);

        const QString second = _dir->filePath(QStringLiteral("second.wav"));
        QVERIFY(test::write_tone_wav(second, 10000));
        // Not through load(), whose wait for the duration would turn the rows played at once into
        // the other case.
        _player->load_file(second);
        if (!play_at_once)
            QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), qint64(10000), WAIT);
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        // The box alone would not prove much, as it could show the speed while the sound runs at
        // another. check_rate() measures the position for that.
        QCOMPARE(test::speed_box(*_panel)->currentIndex(), index);

        check_rate(rate);
    }

    // The back end waits for the first paint, unless an operation needs it before.
    void back_end_follows_the_first_paint() {
        QVERIFY(!_player->has_engine());
        // Handling events is not enough while the panel is hidden: without a paint there is still
        // no engine.
        QCoreApplication::processEvents();
        QVERIFY(!_player->has_engine());
        _panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(_panel.get()));
        QTRY_VERIFY_WITH_TIMEOUT(_player->has_engine(), WAIT);
    }

    void choices_made_before_the_back_end_apply_to_it() {
        // The three choices are made through the slider and the controller, and none of them may
        // bring the engine into being.
        test::volume_slider(*_panel)->setValue(30);
        _player->toggle_mute();
        _player->speed_down();
        QVERIFY(!_player->has_engine());
        // A file picked before the first paint loads and plays at the chosen speed.
        load(_ten_seconds, 10000);
        // This engine was made by the load, after the choices: 30 of 100 becomes 0.3.
        QCOMPARE(_player->engine()->volume(), 0.3);
        QVERIFY(_player->engine()->is_muted());
        QCOMPARE(player()->rate(), 0.75);
        _player->toggle_play();
        // Measured as well as read, because a rate set before the file was opened might be
        // reported without being applied.
        check_rate(0.75);
        _player->toggle_mute();
        QVERIFY(!_player->engine()->is_muted());
    }

    void volume_and_mute() {
        // This spy counts the slider's own signal and the next one the controller's. Comparing the
        // two shows who made a change and whether it came back as an echo.
        QSignalSpy moved(test::volume_slider(*_panel), &QSlider::valueChanged);
        QSignalSpy reported(_player.get(), &PlayerController::volume_changed);
        test::volume_slider(*_panel)->setValue(95);
        // From 95 up to the limit of 100. The second volume_up() is at the limit already and is
        // not reported.
        _player->volume_up();
        QCOMPARE(test::volume_slider(*_panel)->value(), 100);
        QCOMPARE(_player->engine()->volume(), 1.0);
        _player->volume_up();
        QCOMPARE(test::volume_slider(*_panel)->value(), 100);
        test::volume_slider(*_panel)->setValue(5);
        QCOMPARE(_player->engine()->volume(), 0.05);
        _player->volume_down();
        QCOMPARE(test::volume_slider(*_panel)->value(), 0);
        QCOMPARE(_player->engine()->volume(), 0.0);
        _player->volume_down();
        QCOMPARE(test::volume_slider(*_panel)->value(), 0);
        // The slider moved by the user twice; it shows the other changes without echo.
        QCOMPARE(moved.count(), 2);    // 95, 5
        QCOMPARE(reported.count(), 4); // 95, 100, 5, 0
        QCOMPARE(reported.at(1).at(0).toInt(), 100);
        QCOMPARE(_player->volume(), 0);

        // The toolbar's slider: the volume and the panel slider follow.
        _player->set_volume(40);
        QCOMPARE(_player->engine()->volume(), 0.4);
        QCOMPARE(test::volume_slider(*_panel)->value(), 40);
        // The slider has moved to 40 and still counts two signals. An echo here would send the
        // controller's own change back to it as if the user had made it.
        QCOMPARE(moved.count(), 2);
        QCOMPARE(reported.count(), 5);

        _player->toggle_mute();
        QVERIFY(_player->engine()->is_muted());
        QVERIFY(_player->is_muted());
        // Mute is kept apart from the volume: the slider stays, and the engine is back at 0.4 when
        // the sound returns.
        QCOMPARE(test::volume_slider(*_panel)->value(), 40);
        _player->toggle_mute();
        QVERIFY(!_player->engine()->is_muted());
        QCOMPARE(_player->engine()->volume(), 0.4);
    }

    // The sound options reach the engine, made before or after them.
    void sound_options_reach_the_engine() {
        _player->set_channel_choice(ChannelChoice::Right);
        _player->set_boost_db(40.0);
        // A boost of 40 is cut to the upper limit of 12 when it is set, so the controller and the
        // engine agree on the value.
        QCOMPARE(_player->boost_db(), 12.0);
        // The first request for the engine in this test: it is made here and must take over both
        // options. The changes below then reach it while it exists.
        QCOMPARE(player()->channels(), ChannelChoice::Right);
        QCOMPARE(player()->boost_db(), 12.0);
        _player->set_channel_choice(ChannelChoice::Both);
        _player->set_boost_db(3.0);
        QCOMPARE(player()->channels(), ChannelChoice::Both);
        QCOMPARE(player()->boost_db(), 3.0);
    }

    // A device that is not there: the default plays, and the panel says so once.
    void missing_device_falls_back_to_the_default() {
        QSignalSpy fell_back(_player.get(), &PlayerController::output_fell_back);
        // No sink of the test's server has this name. The choice is stored as given, and the fall
        // back shows when the file plays.
        _player->set_output_device("no_such_headset");
        QCOMPARE(_player->output_device(), QByteArray("no_such_headset"));
        load(_ten_seconds, 10000);
        _player->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 300, WAIT);
        QCOMPARE(fell_back.count(), 1);
        QCOMPARE(fell_back.at(0).at(0).toString(), QStringLiteral("no_such_headset"));
        // Falling back is no failure: sound is heard, so the error line stays empty.
        QVERIFY(test::error_label(*_panel)->text().isEmpty());
        // A pause and another play, which must not announce the same fall back again.
        _player->toggle_play();
        _player->toggle_play();
        QCOMPARE(fell_back.count(), 1);
    }

    // The chosen device goes away while it plays (a headset unplugged): playing goes on on
    // the default one from where it was, and the panel says so once.
    void device_gone_while_playing_falls_back_to_the_default() {
        const test::SoundServer& server = test::shared_sound_server();
        // Adds a second null sink to the test's own server. pactl prints the number of the new
        // module, which is what unloads it later.
        std::unique_ptr<QProcess> loading(
            server.tool(QStringLiteral("pactl"),
                        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                         QStringLiteral("sink_name=orvalis_headset")}));
        QVERIFY(loading->waitForFinished(WAIT) && loading->exitCode() == 0);
        const QString module = QString::fromLatin1(loading->readAllStandardOutput()).trimmed();
        QVERIFY(!module.isEmpty());
        QSignalSpy fell_back(_player.get(), &PlayerController::output_fell_back);
        _player->set_output_device("orvalis_headset");
        load(_ten_seconds, 10000);
        _player->toggle_play();
        // Well over a second in, so that a restart from the beginning would stand out in the check
        // of the position below.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 1000, WAIT);
        // The sink exists, so nothing may be announced while it plays.
        QCOMPARE(fell_back.count(), 0);
        // Removing the module takes the sink away under the running stream, as pulling out a
        // headset would.
        std::unique_ptr<QProcess> unloading(
            server.tool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}));
        QVERIFY(unloading->waitForFinished(WAIT) && unloading->exitCode() == 0);
        QTRY_COMPARE_WITH_TIMEOUT(fell_back.count(), 1, WAIT);
        QCOMPARE(fell_back.at(0).at(0).toString(), QStringLiteral("orvalis_headset"));
        const qint64 at = player()->position();
        // The position had passed 1000 before the sink went. The limit of 900 allows a small step
        // back on the new output, but no start from 0.
        QVERIFY2(at > 900, qPrintable(QString::number(at)));
        // Another second on the new output shows that the sound really runs and that the state is
        // not just left at Playing.
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > at + 1000, WAIT);
        QCOMPARE(player()->state(), PlaybackEngine::State::Playing);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("⏸"));
        QVERIFY(test::error_label(*_panel)->text().isEmpty());
        QCOMPARE(fell_back.count(), 1);
        // After the fall back the controller no longer holds the lost device as its choice.
        QVERIFY(_player->output_device().isEmpty());
    }

    void default_device_gone_while_playing_goes_on_unannounced() {
        // The default output changing under a typist who chose none is no device of theirs
        // going away: playing goes on where the server puts it, and nothing is said.
        const test::SoundServer& server = test::shared_sound_server();
        std::unique_ptr<QProcess> loading(
            server.tool(QStringLiteral("pactl"),
                        {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                         QStringLiteral("sink_name=orvalis_speakers")}));
        QVERIFY(loading->waitForFinished(WAIT) && loading->exitCode() == 0);
        const QString module = QString::fromLatin1(loading->readAllStandardOutput()).trimmed();
        QVERIFY(!module.isEmpty());
        // Makes the new sink the default before anything plays, so that an output without a chosen
        // device goes to it.
        std::unique_ptr<QProcess> choosing(
            server.tool(QStringLiteral("pactl"),
                        {QStringLiteral("set-default-sink"), QStringLiteral("orvalis_speakers")}));
        QVERIFY(choosing->waitForFinished(WAIT) && choosing->exitCode() == 0);
        QSignalSpy fell_back(_player.get(), &PlayerController::output_fell_back);
        // States that no device is chosen, which is what sets this case apart from the unplugged
        // headset above.
        _player->set_output_device({});
        load(_ten_seconds, 10000);
        _player->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 1000, WAIT);
        std::unique_ptr<QProcess> unloading(
            server.tool(QStringLiteral("pactl"), {QStringLiteral("unload-module"), module}));
        QVERIFY(unloading->waitForFinished(WAIT) && unloading->exitCode() == 0);
        // Taken after the sink is gone. The second of playing waited for next therefore happens on
        // another sink.
        const qint64 at = player()->position();
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > at + 1000, WAIT);
        QCOMPARE(player()->state(), PlaybackEngine::State::Playing);
        QVERIFY(test::error_label(*_panel)->text().isEmpty());
        // Checked last, after that further second, so that an announcement arriving late would
        // still be counted.
        QCOMPARE(fell_back.count(), 0);
    }

    void waveform_click_seeks() {
        // A click at a quarter of the view on a 200 s file goes to 50 s.
        const QString file = _dir->filePath(QStringLiteral("long.wav"));
        QVERIFY(test::write_tone_wav(file, 200000));
        // Shown first, because the layout has to give the waveform its final width before a click
        // can be placed on it.
        _panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(_panel.get()));
        load(file, 200000);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*_panel)->samples().has_value(), WAIT);
        pause_at(0);
        WaveformWidget* view = test::waveform_view(*_panel);
        // The position is compared to the millisecond. With a remainder, width / 4 would be
        // rounded down and the click would not fall on exactly a quarter.
        QCOMPARE(view->width() % 4, 0);
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() / 4, 30));
        QTRY_COMPARE_WITH_TIMEOUT(player()->position(), qint64(50000), WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(test::position_label(*_panel)->text(), QStringLiteral("00:50"),
                                  WAIT);
        // The view gives the position back as a fraction: 50000 of 200000 is 0.25.
        QTRY_COMPARE_WITH_TIMEOUT(view->position(), 0.25, WAIT);
    }

    void load_and_unload() {
        load(_ten_seconds, 10000);
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(test::play_button(*_panel)->text(), QStringLiteral("⏸"), WAIT);
        const QString other = _dir->filePath(QStringLiteral("four.wav"));
        QVERIFY(test::write_tone_wav(other, 4000));
        // Called without the waiting helper, since what counts is the state right after the call.
        _player->load_file(other);
        // Stopped at once, with the button back on play before any notification.
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        QCOMPARE(player()->state(), PlaybackEngine::State::Stopped);
        // The new duration of 4000 cannot be mistaken for that of the first file, 10000.
        QTRY_COMPARE_WITH_TIMEOUT(player()->duration(), qint64(4000), WAIT);
        QTRY_COMPARE_WITH_TIMEOUT(test::duration_label(*_panel)->text(), QStringLiteral("00:04"),
                                  WAIT);
        // Opened: nothing queued from before the load starts it.
        QVERIFY(test::deliver_queued_events());
        // Had the play of the first file left an event behind, the second one would be running by
        // now.
        QCOMPARE(player()->state(), PlaybackEngine::State::Stopped);
        QTRY_VERIFY_WITH_TIMEOUT(test::waveform_view(*_panel)->samples().has_value(), WAIT);

        // Checked without waiting: unloading empties the engine's source, the waveform, the slider
        // and both labels before it returns.
        _player->unload();
        QVERIFY(player()->source().isEmpty());
        QVERIFY(!test::waveform_view(*_panel)->samples());
        QCOMPARE(test::seek_slider(*_panel)->maximum(), 0);
        QCOMPARE(test::position_label(*_panel)->text(), QStringLiteral("00:00"));
        QCOMPARE(test::duration_label(*_panel)->text(), QStringLiteral("00:00"));
    }

    void unplayable_file_says_why_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        // Shared by the rows whose content is not recognised. The DS2 row has a text of its own.
        const QString not_audio =
            QStringLiteral("Lecture impossible : ce fichier n'est pas un enregistrement audio "
                           "reconnu. Demandez à son auteur de vous le renvoyer.");
        // A random .ds2 is no DSS Pro: only its header tells one.
        QTest::newRow("unknown format")
            << QStringLiteral("memo.ds2") << QByteArray(4096, '\x42') << not_audio;
        // A header that says DS2 under a name ending in .dss, the reverse of the row before: the
        // content has to decide, not the name.
        test::DssFixture pro;
        pro.ds2 = true;
        pro.version = 6;
        QTest::newRow("ds2 named dss")
            << QStringLiteral("pro.dss") << test::dss_header(pro) + QByteArray(4096, '\x5a')
            << PlayerPanel::DS2_FAILURE;
        QByteArray wav;
        {
            // Starts from a valid file, so that the damage made below is the one thing wrong with
            // it. initTestCase() has run by now, so _dir exists.
            const QString good = _dir->filePath(QStringLiteral("good.wav"));
            QVERIFY(test::write_tone_wav(good, 1000));
            QFile in(good);
            QVERIFY(in.open(QIODevice::ReadOnly));
            // The 24 bytes overwritten next begin at offset 12, just behind the RIFF size and the
            // WAVE mark, and cover the format chunk with its 8-byte head and 16 bytes of fields.
            wav = in.readAll();
        }
        // The header says RIFF/WAVE, its format chunk is garbage.
        wav.replace(12, 24, QByteArray(24, '\xFF'));
        QTest::newRow("damaged wav") << QStringLiteral("damaged.wav") << wav << not_audio;
    }
    void unplayable_file_says_why() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        const QString file = _dir->filePath(name);
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        // Closed before the load, so that the bytes have left QFile's buffer when the player opens
        // the file.
        out.close();
        QSignalSpy failed(_player.get(), &PlayerController::failed);
        _panel->show();
        _player->load_file(file);
        // Play is asked for straight after the load, before the failure can have been told, so the
        // request has to be dropped when it comes.
        _player->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(failed.count() >= 1, WAIT);
        const QString message = failed.last().at(0).value<PlaybackFailure>().text();
        // The prefix is 21 characters long, so a longer message has to go on with a reason.
        QVERIFY2(message.startsWith(QStringLiteral("Lecture impossible : ")) && message.size() > 21,
                 qPrintable(message));
        QVERIFY(test::error_label(*_panel)->isVisible());
        QCOMPARE(test::error_label(*_panel)->text(), message);
        // Plain text, so that nothing in a message can be taken for markup.
        QCOMPARE(test::error_label(*_panel)->textFormat(), Qt::PlainText);
        // In French; FFmpeg's own words, when it gave some, in the tooltip.
        QCOMPARE(message, text);
        // The DS2 file is recognised by its header, so the row is left out of the check for a
        // technical detail in the tooltip.
        if (text != PlayerPanel::DS2_FAILURE)
            QVERIFY(!test::error_label(*_panel)->toolTip().isEmpty());
        QVERIFY(!test::play_button(*_panel)->isEnabled());
        // Nothing plays, and the play button does not claim otherwise.
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Stopped, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        // Told once, in the back end's first words.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(test::error_label(*_panel)->text(), message);
        // The pedal status stays in its row, at the right.
        QVERIFY(test::pedal_label(*_panel)->isVisible());
        // The status begins where the error text ends or further right, so a long message does not
        // cover it.
        QVERIFY(test::pedal_label(*_panel)->geometry().left() >=
                test::error_label(*_panel)->geometry().right());
        QCOMPARE(player()->position(), qint64(0));
        // The waveform gives up on the file too: it must not stay in its loading state, and it has
        // no samples to show.
        QTRY_VERIFY_WITH_TIMEOUT(!test::waveform_view(*_panel)->is_loading(), WAIT);
        QVERIFY(!test::waveform_view(*_panel)->samples());

        // The next load clears it, and a playable file reports nothing.
        failed.clear();
        // The same panel goes on to a good file, so the text and the tooltip have to be cleared
        // and the hidden label has to give its place back.
        load(_ten_seconds, 10000);
        QVERIFY(!test::error_label(*_panel)->isVisible());
        QVERIFY(test::error_label(*_panel)->text().isEmpty());
        QVERIFY(test::error_label(*_panel)->toolTip().isEmpty());
        _player->toggle_play();
        QTRY_VERIFY_WITH_TIMEOUT(player()->position() > 300, WAIT);
        QCOMPARE(failed.count(), 0);
    }

    // Held a second on the controller's clock: ten ticks of 500 ms back, paused meanwhile,
    // and playing again once let go.
    void rewind_hold_moves_back_and_resumes() {
        load(_ten_seconds, 10000);
        pause_at(8000);
        _player->toggle_play();
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        _player->press(Source::Pedal, PedalAction::Rewind);
        QCOMPARE(player()->state(), PlaybackEngine::State::Paused);
        // Read after the press has paused the engine. The sound had been running since 8000, so
        // the exact value is not known beforehand, and from here on the ticks alone move it.
        const qint64 start = player()->position();
        _clock->advance(1000);
        // Ten ticks of 500. With a start at 8040 the position is 3040 and the label shows 00:03.
        QCOMPARE(player()->position(), start - 5000);
        QCOMPARE(test::position_label(*_panel)->text(), clock_text((start - 5000) / 1000));
        _player->release(Source::Pedal, PedalAction::Rewind);
        // The release stops the tick timer at once, while the state of the engine is waited for.
        QCOMPARE(_clock->active_timers(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("⏸"));
    }

    void rewind_stops_at_zero_and_resumes_a_paused_player() {
        load(_ten_seconds, 10000);
        pause_at(700);
        _player->press(Source::Pedal, PedalAction::Rewind);
        // Four ticks: 700 goes to 200, then to 0, and the other two have nothing left to take off.
        _clock->advance(450);
        QCOMPARE(player()->position(), qint64(0));
        _player->release(Source::Pedal, PedalAction::Rewind);
        // Playing although the player was paused before the press: in toggle mode letting go of
        // rewind plays.
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
    }

    void short_press_moves_nothing() {
        load(_ten_seconds, 10000);
        pause_at(5000);
        _player->press(Source::Pedal, PedalAction::Forward);
        // One millisecond short of the first tick, for both pedals. Starting the second press
        // afresh also shows that the time of the first is not carried over.
        _clock->advance(99);
        _player->release(Source::Pedal, PedalAction::Forward);
        _player->press(Source::Pedal, PedalAction::Rewind);
        _clock->advance(99);
        _player->release(Source::Pedal, PedalAction::Rewind);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        // A lower limit and not an equality, because the release of rewind has started the player
        // and the position moves on from 5000.
        QVERIFY(player()->position() >= 5000);
    }

    void forward_hold_while_paused_stays_paused() {
        load(_ten_seconds, 10000);
        pause_at(2000);
        _player->press(Source::Pedal, PedalAction::Forward);
        // Five ticks, at 100 to 500 ms, take 2000 to 4500. The last 50 ms are not enough for a
        // sixth.
        _clock->advance(550);
        _player->release(Source::Pedal, PedalAction::Forward);
        QCOMPARE(player()->position(), qint64(4500));
        QCOMPARE(player()->state(), PlaybackEngine::State::Paused);
        // Time for two more ticks, which must not come after the release.
        _clock->advance(200);
        QCOMPARE(player()->position(), qint64(4500));

        // Held long enough it stops at the end.
        _player->press(Source::Pedal, PedalAction::Forward);
        // 200 ticks would lead 100000 ms ahead. The position stops at the end of the file and the
        // state stays Paused: winding to the end is not playing to it.
        _clock->advance(20000);
        QCOMPARE(player()->position(), qint64(10000));
        _player->release(Source::Pedal, PedalAction::Forward);
        QTRY_COMPARE_WITH_TIMEOUT(test::position_label(*_panel)->text(), QStringLiteral("00:10"),
                                  WAIT);
        QCOMPARE(player()->state(), PlaybackEngine::State::Paused);
    }

    void play_pedal_and_unknown_actions() {
        load(_ten_seconds, 10000);
        _player->press(Source::Pedal, PedalAction::Play);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("⏸"));
        _player->release(Source::Pedal, PedalAction::Play);
        // In toggle mode the release does nothing, so there is no need to wait for a change.
        QCOMPARE(player()->state(), PlaybackEngine::State::Playing);
        _player->press(Source::Pedal, PedalAction::Play);
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Paused, WAIT);
        QCOMPARE(test::play_button(*_panel)->text(), QStringLiteral("▶"));
        // Names a saved profile may hold besides the three never become actions: see the
        // reader's and the action names' tests.
        QCOMPARE(_clock->active_timers(), 0);
    }

    // Held to play: the release of rewind or forward resumes only under the play pedal.
    void hold_mode_resumes_only_while_play_is_held_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<bool>("playing");
        // p/P play down/up, r/R rewind, f/F forward.
        QTest::newRow("rewind tapped alone") << QStringLiteral("rR") << false;
        // Rewind is still down when play is let go, so its own release comes last and finds no
        // play held.
        QTest::newRow("rewind let go after play") << QStringLiteral("prPR") << false;
        QTest::newRow("rewind let go under play") << QStringLiteral("prR") << true;
        QTest::newRow("forward let go after play") << QStringLiteral("pfPF") << false;
        QTest::newRow("forward let go under play") << QStringLiteral("pfF") << true;
    }
    void hold_mode_resumes_only_while_play_is_held() {
        QFETCH(QString, steps);
        QFETCH(bool, playing);
        // Set on the controller before any pedal goes down, so that the whole sequence runs in one
        // mode.
        _player->set_pedal_play_mode(PedalPlayMode::Hold);
        load(_ten_seconds, 10000);
        pause_at(5000);
        for (const QChar step : steps) {
            // The letter in either case names the pedal, and the case says whether it goes down or
            // up.
            const PedalAction action = step.toLower() == QLatin1Char('p')   ? PedalAction::Play
                                       : step.toLower() == QLatin1Char('r') ? PedalAction::Rewind
                                                                            : PedalAction::Forward;
            if (step.isLower())
                _player->press(Source::Pedal, action);
            else
                _player->release(Source::Pedal, action);
            // Every step is followed by 150 ms, enough for one tick, so that the winds really move
            // and are not mere taps. The releases get the same time, in which nothing may wind on.
            _clock->advance(150);
        }
        const auto expected =
            playing ? PlaybackEngine::State::Playing : PlaybackEngine::State::Paused;
        QTRY_COMPARE_WITH_TIMEOUT(player()->state(), expected, WAIT);
        // More time for ticks after the last release: the state reached has to last.
        _clock->advance(300);
        QCOMPARE(player()->state(), expected);
    }

    // Held to play while a DSS is still decoding: it plays once decoded if still held.
    void hold_mode_play_waits_for_a_decoding_dss_data() {
        QTest::addColumn<bool>("held");
        QTest::newRow("still held") << true;
        QTest::newRow("let go") << false;
    }
    void hold_mode_play_waits_for_a_decoding_dss() {
        QFETCH(bool, held);
        const QString dss = _dir->filePath(QStringLiteral("long.dss"));
        test::DssFixture fixture;
        // A minute of sound, so that decoding is still under way when the pedal goes down.
        fixture.seconds = 60;
        QVERIFY(test::write_dss(dss, fixture));
        _player->set_pedal_play_mode(PedalPlayMode::Hold);
        _player->load_file(dss);
        // The condition the test rests on: had decoding finished already, the press would simply
        // play.
        QVERIFY(_player->is_loading());
        _player->press(Source::Pedal, PedalAction::Play);
        if (!held)
            _player->release(Source::Pedal, PedalAction::Play);
        QTRY_VERIFY_WITH_TIMEOUT(!_player->is_loading(), WAIT);
        // The duration is waited for on its own, since decoding may be over before the engine has
        // opened the result.
        QTRY_VERIFY_WITH_TIMEOUT(player()->duration() > 0, WAIT);
        if (held) {
            QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Playing, WAIT);
            // The held pedal started the file late, and its release must still pause it as in any
            // other hold.
            _player->release(Source::Pedal, PedalAction::Play);
            QTRY_COMPARE_WITH_TIMEOUT(player()->state(), PlaybackEngine::State::Paused, WAIT);
        } else {
            // Opened, it stays as the release left it.
            QVERIFY(test::deliver_queued_events());
            // The press and the release during decoding leave it Paused and not Stopped, and
            // opening the file does not start it.
            QCOMPARE(player()->state(), PlaybackEngine::State::Paused);
        }
    }

    void both_pedals_run_their_own_ticks() {
        // No file is loaded yet. The timers of the holds run all the same, and their number is
        // what this test watches.
        _player->press(Source::Pedal, PedalAction::Rewind);
        _player->press(Source::Pedal, PedalAction::Forward);
        QCOMPARE(_clock->active_timers(), 2);
        _player->load_file(_ten_seconds); // loading does not stop them
        QCOMPARE(_clock->active_timers(), 2);
        _player->release(Source::Pedal, PedalAction::Forward);
        // Letting go of forward stops its own timer and leaves that of rewind running.
        QCOMPARE(_clock->active_timers(), 1);
        _player->release(Source::Pedal, PedalAction::Rewind);
        QCOMPARE(_clock->active_timers(), 0);
    }

    void pedal_status_data() {
        // The flag and the words are given separately, and the colour and pedal_connected() must
        // follow the flag.
        QTest::addColumn<QString>("msg");
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << QStringLiteral("Pédalier connecté") << true;
        QTest::newRow("with more") << QStringLiteral("Pédalier connecté (RS31H/N)") << true;
        // The state comes with the text; the words do not decide it.
        QTest::newRow("not connected, connected words")
            << QStringLiteral("Pédalier connecté") << false;
        QTest::newRow("disconnected") << QStringLiteral("Pédalier déconnecté (erreur)") << false;
        QTest::newRow("none") << QStringLiteral("Aucun pédalier détecté") << false;
        QTest::newRow("connecting")
            << QStringLiteral("Connexion pédalier… VID=0x7b4 PID=0x218") << false;
        QTest::newRow("settings") << QStringLiteral("Paramètres ouverts…") << false;
    }
    void pedal_status() {
        QFETCH(QString, msg);
        QFETCH(bool, connected);
        _panel->set_pedal_status(connected, msg);
        QCOMPARE(_panel->pedal_connected(), connected);
        // The message is shown as it comes behind the fixed prefix, even where it repeats the
        // word.
        QCOMPARE(test::pedal_label(*_panel)->text(), QStringLiteral("🦶 Pédalier: ") + msg);
        // Green for a connected pedal, the dim caption colour otherwise, both from the light
        // theme.
        QCOMPARE(test::text_colour(test::pedal_label(*_panel)),
                 QString::fromLatin1(connected ? "#1FA971" : "#66758A"));
    }

    // An hour-long file's "01:00:05" is shown whole in both labels; below an hour they are
    // 45 px wide.
    void time_labels_fit_the_file_data() {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("text");
        QTest::newRow("ten seconds") << qint64(10000) << QStringLiteral("00:10");
        // 3605000 ms is one hour and five seconds, which adds a third pair of digits to the text.
        QTest::newRow("an hour") << qint64(3605000) << QStringLiteral("01:00:05");
    }
    void time_labels_fit_the_file() {
        QFETCH(qint64, ms);
        QFETCH(QString, text);
        const QString path = _dir->filePath(QStringLiteral("long.wav"));
        // 8-bit samples at 1 kHz keep an hour under 4 MB.
        QVERIFY(test::write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 1000, ms,
                                  [](std::int64_t, int) { return 0.0; }));
        _panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(_panel.get()));
        load(path, ms);
        QLabel* duration = test::duration_label(*_panel);
        QLabel* position = test::position_label(*_panel);
        QCOMPARE(duration->text(), text);
        // Measured in the label's own font, so the check holds whatever font the machine provides.
        const int needed = QFontMetrics(duration->font()).horizontalAdvance(text);
        QVERIFY2(duration->contentsRect().width() >= needed,
                 qPrintable(QStringLiteral("%1 px for %2 px").arg(duration->width()).arg(needed)));
        // Both labels get the width the duration needs, although the position still shows a short
        // text: it will grow to the same length while playing.
        QCOMPARE(position->width(), duration->width());
        if (ms < 3600000)
            QCOMPARE(duration->width(), 45);
        // Another file sets them again.
        load(_ten_seconds, 10000);
        // The wider labels of the hour-long file must shrink again with a short one.
        QCOMPARE(duration->width(), 45);
        QCOMPARE(position->width(), 45);
    }

    // How far a button stands out from the panel around it: the summed difference of its
    // pixels from the panel's surface.
    static double standing_out(PlayerPanel& panel, QPushButton* button) {
        // Grabbed from the panel and not from the button, so that whatever shows through a
        // translucent button is part of the picture.
        const QImage image = panel.grab(button->geometry()).toImage();
        const QColor surface(COLORS.surface);
        double sum = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // The differences of the three channels for one pixel: 0 where the surface shows,
                // at most 765.
                sum += std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
                       std::abs(c.blue() - surface.blue());
            }
        }
        // A sum and not a mean, so it grows with the size of the button. Compare it with values of
        // the same button only.
        return sum;
    }

    // A button that cannot be used must look so, in both themes.
    void disabled_buttons_are_dimmed_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("button_name");
        // Six rows, one for each pair of theme and button. "accent" is the object name of the play
        // button, the other two are skip buttons.
        for (const char* theme : {"light", "dark"}) {
            for (const char* button : {"accent", "start_button", "forward_button"})
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(theme, button)))
                    << QString::fromLatin1(theme) << QString::fromLatin1(button);
        }
    }
    void disabled_buttons_are_dimmed() {
        QFETCH(QString, theme);
        QFETCH(QString, button_name);
        set_theme(theme);
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        _panel->apply_theme();
        _panel->show();
        QVERIFY(QTest::qWaitForWindowExposed(_panel.get()));
        // Looked up by object name, which can be given as text in the table. A renamed button
        // gives null and fails here.
        auto* button = _panel->findChild<QPushButton*>(button_name);
        QVERIFY(button);
        // Measured before the button is disabled, in the same theme and at the same size, so the
        // two sums differ by its state alone.
        const double enabled = standing_out(*_panel, button);
        button->setEnabled(false);
        const double disabled = standing_out(*_panel, button);
        // At least a fifth weaker: a button that stands out by 100000 when enabled may reach just
        // under 80000 when disabled.
        QVERIFY2(disabled < enabled * 0.8,
                 qPrintable(QStringLiteral("enabled %1, disabled %2").arg(enabled).arg(disabled)));
    }

    void dark_theme() {
        // Set before the theme changes, so that apply_theme() has to recolour a connected status:
        // the green becomes the dark theme's and the text stays.
        _panel->set_pedal_status(true, QStringLiteral("Pédalier connecté"));
        set_theme(QStringLiteral("dark"));
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        _panel->apply_theme();
        for (QLabel* label : {test::position_label(*_panel), test::duration_label(*_panel),
                              test::speaker_label(*_panel), test::speed_label(*_panel)})
            QCOMPARE(test::text_colour(label), QStringLiteral("#888899"));
        QCOMPARE(test::text_colour(test::pedal_label(*_panel)), QStringLiteral("#3ECF8E"));
        QCOMPARE(test::pedal_label(*_panel)->text(),
                 QStringLiteral("🦶 Pédalier: Pédalier connecté"));
        const QImage panel = _panel->grab().toImage();
        // The same two places as in paints_its_rule(), the accent line and the margin, but
        // compared with written-out colours. A wrong value in the palette itself would therefore
        // show here.
        QCOMPARE(panel.pixelColor(400, 0), QColor(QStringLiteral("#5B8DEF")));
        QCOMPARE(panel.pixelColor(3, 120), QColor(QStringLiteral("#252535")));
        for (QPushButton* b : {test::start_button(*_panel), test::rewind_button(*_panel),
                               test::forward_button(*_panel), test::end_button(*_panel)})
            QCOMPARE(test::painted_colour(b, QPoint(18, 4)), QStringLiteral("#2A2A3E"));
        // The play button shows the dark accent.
        const QImage image = test::play_button(*_panel)->grab().toImage();
        // On the centre line of the 44 px button near its top, above the glyph.
        QCOMPARE(image.pixelColor(22, 8), QColor(QStringLiteral("#5B8DEF")));
    }
};

QTEST_MAIN(TestPlayerPanel)
#include "tst_playback_player_panel.moc"
