// The player controller without widgets, an audio device or the wall clock: the engine
// plays on an output that records, and the time is a clock the test moves. The presses and
// releases of the pedal and the keys in both play modes, the one-shot commands of the
// menus, keys and media controls, the winds, the back-step on resume, speeds and volume,
// the output's fall back and the failures.
#include "playback/core/player_controller.h"
#include "playback/core/recording_output.h"
#include "support/audio_fixtures.h"
#include "support/manual_clock.h"
#include "support/test_audio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace orvalis;
using Source = PlayerController::InputSource;

namespace {

// Upper limit in milliseconds for a signal to come from the event loop. A wait ends as soon as the
// signal arrives, so the size costs time on failure alone.
constexpr int WAIT = 10000;
// Length of the generated tone, and so the highest position a skip or a wind can reach in the rows
// below.
constexpr qint64 LENGTH_MS = 10000;

// An output that reports the fall back a device output would.
class FallenBackOutput : public RecordingOutput {
public:
    // False until the output is open: an output that has merely been made has not tried a device
    // yet.
    bool fell_back() const override { return is_open(); }
};

} // namespace

// Each test gets a new controller from init(), with a recording output and a clock that stands
// still until a step moves it. The tables feed short step strings through run(), which turns them
// into presses, releases, commands and clock moves, and the test then compares position, state and
// signal counts. Playing does not move the position on this output, so every expected position is
// the start plus skips, ticks and back-steps.
class TestPlayerController : public QObject {
    Q_OBJECT

private:
    QTemporaryDir _dir;
    QString _file;
    std::unique_ptr<PlayerController> _player;
    // Borrowed: the clock belongs to the player made last, so this pointer is good until _player
    // is reset or replaced.
    test::ManualClock* _clock = nullptr;
    // The device ids the default factory was asked for, in order, which shows both when an output
    // is made and for which device.
    QList<QByteArray> _devices;

    // Without an argument the outputs record and their devices are noted in _devices. The call
    // replaces _player, so an engine pointer or spy on the former one must not be used afterwards.
    void make_player(PlayerController::OutputFactory outputs = {}) {
        if (!outputs) {
            outputs = [this](const QByteArray& device) -> std::unique_ptr<AudioOutput> {
                _devices << device;
                return std::make_unique<RecordingOutput>();
            };
        }
        auto clock = std::make_unique<test::ManualClock>();
        // Taken before the move below, which leaves the local pointer null.
        _clock = clock.get();
        _player = std::make_unique<PlayerController>(std::move(outputs), std::move(clock));
    }

    // Loaded, open, at `ms`, and playing or not.
    void load_at(qint64 ms, bool playing) {
        QSignalSpy ready(_player->engine(), &PlaybackEngine::ready);
        _player->load_file(_file);
        // wait() sees signals that arrive while it runs, so this relies on ready coming from the
        // event loop and not from inside load_file().
        QVERIFY(ready.wait(WAIT));
        QCOMPARE(_player->duration(), LENGTH_MS);
        _player->set_position(ms);
        if (playing)
            _player->play();
        // Holds for a playing player too, since the position stays put on the recording output
        // while the clock stands still.
        QCOMPARE(_player->position(), ms);
        QCOMPARE(_player->playback_state(),
                 playing ? PlaybackState::Playing : PlaybackState::Stopped);
    }

    // Runs the steps, separated by spaces: "pR+" presses the rewind pedal, "kF-" lets the
    // forward key go ("P" play, "R" rewind, "F" forward, "N" finish and next), "@400" moves
    // the clock by 400 ms, and a name is a command of the menus, keys and media controls.
    void run(const QString& steps) {
        // Skipping empty parts makes an empty string a run of no steps. The loop does not return
        // to the event loop itself, so the effect of a step has to be complete when the next one
        // starts.
        for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (step.startsWith(QLatin1Char('@'))) {
                // "@400" without its first character is 400. The ticks of a held pedal or key that
                // fall within the span happen during this call.
                _clock->advance(step.mid(1).toLongLong());
                continue;
            }
            // The length tells a key step from the commands "play" and "pause", which begin with p
            // as well.
            if (step.size() == 3 && (step[0] == QLatin1Char('p') || step[0] == QLatin1Char('k'))) {
                const Source source =
                    step[0] == QLatin1Char('p') ? Source::Pedal : Source::Shortcut;
                const char a = step[1].toLatin1();
                // Any letter other than P, R and F ends up as finish and next.
                const PedalAction action = a == 'P'   ? PedalAction::Play
                                           : a == 'R' ? PedalAction::Rewind
                                           : a == 'F' ? PedalAction::Forward
                                                      : PedalAction::FinishNext;
                if (step[2] == QLatin1Char('+'))
                    _player->press(source, action);
                else
                    _player->release(source, action);
                continue;
            }
            // What is left must be one of the names below. An unknown name fails the test, so a
            // typing error in a table cannot pass as a step without effect.
            const QByteArray name = step.toLatin1();
            if (name == "toggle")
                _player->toggle_play();
            else if (name == "play")
                _player->play();
            else if (name == "pause")
                _player->pause();
            else if (name == "stop")
                _player->stop_playback();
            else if (name == "skip_back")
                _player->skip_back();
            else if (name == "skip_forward")
                _player->skip_forward();
            else if (name == "step_back")
                _player->step_back();
            else if (name == "shortcuts_off")
                _player->release_all(Source::Shortcut);
            else
                QFAIL(qPrintable(QStringLiteral("no step %1").arg(step)));
        }
    }

private slots:
    // One file serves all the tests, as none of them writes to it.
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _file = _dir.filePath(QStringLiteral("ten.wav"));
        QVERIFY(test::write_tone_wav(_file, LENGTH_MS));
    }
    // Runs before every row of a table too, so no key held, level or pause carries over from one
    // row to the next.
    void init() {
        _devices.clear();
        make_player();
    }
    // After this _clock points at a destroyed object until make_player() sets it again.
    void cleanup() { _player.reset(); }

    // The back-step columns go to set_back_step(). Position and state are those after the last
    // step, and finishes counts the finish requests made during the steps.
    void presses_and_releases_data() {
        QTest::addColumn<PedalPlayMode>("mode");
        QTest::addColumn<int>("back_step_ms");
        QTest::addColumn<bool>("grows");
        QTest::addColumn<qint64>("start_ms");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<qint64>("position");
        QTest::addColumn<PlaybackState>("state");
        QTest::addColumn<int>("finishes");
        const auto T = PedalPlayMode::Toggle;
        const auto H = PedalPlayMode::Hold;
        const auto PLAYING = PlaybackState::Playing;
        const auto PAUSED = PlaybackState::Paused;
        const auto STOPPED = PlaybackState::Stopped;

        // The play pedal or key toggles; each source keeps its own keys down.
        QTest::newRow("play pedal toggles") << T << 0 << false << qint64(5000) << false << "pP+ pP-"
                                            << qint64(5000) << PLAYING << 0;
        // The second press pauses, so the end is Paused and not Stopped, and the releases in
        // between change nothing.
        QTest::newRow("play pedal twice pauses")
            << T << 0 << false << qint64(5000) << false << "pP+ pP- pP+ pP-" << qint64(5000)
            << PAUSED << 0;
        // The first kP+ takes Playing to Paused. The next two find the key already down, as with a
        // keyboard's auto-repeat, and are ignored.
        QTest::newRow("a repeated key press toggles once")
            << T << 0 << false << qint64(5000) << true << "kP+ kP+ kP+ kP-" << qint64(5000)
            << PAUSED << 0;
        // With no press before them the releases have nothing to end. A skip from kF- would show
        // as 8000.
        QTest::newRow("a release never pressed does nothing")
            << T << 0 << false << qint64(5000) << true << "kP- pP- pR- kF-" << qint64(5000)
            << PLAYING << 0;
        // pP+ pauses and kP+ plays again: the pedal being down does not make the key count as
        // down. With one shared flag the end would be Paused.
        QTest::newRow("pedal and key are two feet")
            << T << 0 << false << qint64(5000) << true << "pP+ kP+" << qint64(5000) << PLAYING << 0;

        // The back-step on resume: a pause and the resume that ends it, on the clock.
        QTest::newRow("resume steps back")
            << T << 1000 << false << qint64(5000) << true << "pP+ pP- @3000 pP+ pP-" << qint64(4000)
            << PLAYING << 0;
        // 3000 back in total: the base step of 1000, and 2000 more for the pause of 25 s.
        QTest::newRow("a long pause steps back further")
            << T << 1000 << true << qint64(5000) << true << "kP+ kP- @25000 kP+ kP-" << qint64(2000)
            << PLAYING << 0;
        // Ten minutes of pause take 6000 off, 8000 to 2000. Growth without a limit would have
        // ended at 0.
        QTest::newRow("growth is capped")
            << T << 1000 << true << qint64(8000) << true << "toggle @600000 toggle" << qint64(2000)
            << PLAYING << 0;
        // One millisecond short of ten seconds, so the base step alone comes off: 5000 to 4000.
        QTest::newRow("a short pause adds nothing")
            << T << 1000 << true << qint64(5000) << true << "pause @9999 play" << qint64(4000)
            << PLAYING << 0;
        // No pause came before this play, so neither the step of 2000 nor the minute on the clock
        // moves the position.
        QTest::newRow("the first play starts where it is")
            << T << 2000 << true << qint64(5000) << false << "@60000 toggle" << qint64(5000)
            << PLAYING << 0;
        // The stop goes back to 0 and the play starts from there, whatever the pause before it had
        // recorded.
        QTest::newRow("no back-step after a stop")
            << T << 2000 << false << qint64(5000) << true << "pause stop play" << qint64(0)
            << PLAYING << 0;
        // The resume step is 0 here, yet the command moves by its minimum of 1000 and playing goes
        // on.
        QTest::newRow("the remote's back-step goes back at least a second")
            << T << 0 << false << qint64(5000) << true << "step_back" << qint64(4000) << PLAYING
            << 0;
        // 2500 is above the minimum of a second and is taken as it is: 5000 to 2500. The command
        // moves without starting a stopped player.
        QTest::newRow("the remote's back-step goes back by the resume step")
            << T << 2500 << false << qint64(5000) << false << "step_back" << qint64(2500) << STOPPED
            << 0;

        // Held rewind: paused, 500 ms back at each 100 ms tick, playing again when let go.
        QTest::newRow("rewind pedal held a second")
            << T << 1000 << false << qint64(8000) << true << "pR+ @1000 pR-" << qint64(3000)
            << PLAYING << 0;
        // The first tick would come at 100 ms, so nothing moves. The release still starts the
        // player, although it was stopped before the press.
        QTest::newRow("rewind pedal shorter than a tick")
            << T << 1000 << false << qint64(5000) << false << "pR+ @99 pR-" << qint64(5000)
            << PLAYING << 0;
        // Four ticks fall within 450 ms: 700 goes to 200, then to 0, and stays there. The pedal is
        // still down at the end, hence Paused.
        QTest::newRow("rewind stops at the start")
            << T << 0 << false << qint64(700) << false << "pR+ @450" << qint64(0) << PAUSED << 0;
        // Two ticks take 1000 off 6000. A back-step for the pause on top of that would have given
        // 2000.
        QTest::newRow("rewind resumes a paused player without a back-step")
            << T << 3000 << false << qint64(6000) << true << "pause @20000 pR+ @200 pR-"
            << qint64(5000) << PLAYING << 0;
        // Held forward: ahead at each tick, playing or paused as it was.
        QTest::newRow("forward pedal held while stopped")
            << T << 0 << false << qint64(2000) << false << "pF+ @550 pF-" << qint64(4500) << STOPPED
            << 0;
        // Ten ticks from 8000 would reach 13000. The position stops at the length of the file and
        // the player stays Stopped.
        QTest::newRow("forward stops at the end")
            << T << 0 << false << qint64(8000) << false << "pF+ @1000 pF-" << qint64(10000)
            << STOPPED << 0;
        // Three ticks take 1000 to 2500. The 500 ms after the release add nothing, which shows
        // that the ticks have ended.
        QTest::newRow("forward while playing plays on")
            << T << 0 << false << qint64(1000) << true << "pF+ @300 pF- @500" << qint64(2500)
            << PLAYING << 0;
        // Over the first 200 ms two ticks back and two ahead cancel out. Rewind alone then takes
        // off 1000, 5000 to 4000, and its release plays.
        QTest::newRow("both pedals run their own ticks")
            << T << 0 << false << qint64(5000) << false << "pR+ pF+ @200 pF- @200 pR-"
            << qint64(4000) << PLAYING << 0;

        // A key tapped skips once; held past 400 ms it winds as the pedal does.
        QTest::newRow("back key tapped") << T << 0 << false << qint64(8000) << true
                                         << "kR+ @399 kR-" << qint64(5000) << PLAYING << 0;
        // The press itself skips 3000. From 400 ms on there is a tick each 100 ms, six by 1000 ms,
        // for 3000 more: 8000 to 2000.
        QTest::newRow("back key held") << T << 0 << false << qint64(8000) << true << "kR+ @1000 kR-"
                                       << qint64(2000) << PLAYING << 0;
        // 3000 at the press and two ticks, at 500 and 600 ms: 1000 + 3000 + 1000 = 5000. Forward
        // leaves a stopped player stopped.
        QTest::newRow("forward key held") << T << 0 << false << qint64(1000) << false
                                          << "kF+ @600 kF-" << qint64(5000) << STOPPED << 0;
        // kF+ skips to 8000 and one tick makes 8500. kR+ ends that wind and skips to 5500; its own
        // tick, 500 ms after its press, gives 5000. The late kF- must not disturb the rewind.
        QTest::newRow("one key held at a time")
            << T << 0 << false << qint64(5000) << false << "kF+ @500 kR+ @300 kF- @200 kR-"
            << qint64(5000) << PLAYING << 0;
        // 9000 less the skip and one tick is 5500. Letting the keys go ends the wind and plays, so
        // the second that follows adds no tick and the late kR- finds nothing to release.
        QTest::newRow("keys let go when the shortcuts pause")
            << T << 0 << false << qint64(9000) << true << "kR+ @500 shortcuts_off @1000 kR-"
            << qint64(5500) << PLAYING << 0;

        // Held to play: plays while held, and a wind let go resumes only under it.
        QTest::newRow("hold mode plays while held")
            << H << 0 << false << qint64(5000) << false << "pP+" << qint64(5000) << PLAYING << 0;
        // The player was not paused before pP+, so the back-step of 1000 is not taken.
        QTest::newRow("hold mode pauses when let go") << H << 1000 << false << qint64(5000) << false
                                                      << "pP+ pP-" << qint64(5000) << PAUSED << 0;
        // The pause began with the pedal and ends with the key: the back-step does not depend on
        // which of them resumes. 5000 goes to 4000.
        QTest::newRow("hold mode resumes with a back-step")
            << H << 1000 << false << qint64(5000) << false << "pP+ pP- @5000 kP+" << qint64(4000)
            << PLAYING << 0;
        // Play counts as held while either source holds it, so pP- does not pause under the key.
        QTest::newRow("hold mode plays on while the key holds play")
            << H << 0 << false << qint64(5000) << false << "pP+ kP+ pP-" << qint64(5000) << PLAYING
            << 0;
        // In toggle mode this release would play. Here no play key is down, so the player stays in
        // the pause that the press of rewind made.
        QTest::newRow("hold mode rewind tapped alone")
            << H << 0 << false << qint64(5000) << false << "pR+ pR-" << qint64(5000) << PAUSED << 0;
        // Two ticks take off 1000. Play is let go first, so when rewind follows there is nothing
        // held to resume for.
        QTest::newRow("hold mode rewind let go after play")
            << H << 0 << false << qint64(5000) << false << "pP+ pR+ @200 pP- pR-" << qint64(4000)
            << PAUSED << 0;
        // The same two ticks, but play is still down when rewind ends, so it resumes.
        QTest::newRow("hold mode rewind let go under play")
            << H << 0 << false << qint64(5000) << false << "pP+ pR+ @200 pR-" << qint64(4000)
            << PLAYING << 0;
        // One tick ahead makes 5500. The pause comes from letting go of play, and the release of
        // forward must not undo it.
        QTest::newRow("hold mode forward let go after play")
            << H << 0 << false << qint64(5000) << false << "pP+ pF+ @100 pP- pF-" << qint64(5500)
            << PAUSED << 0;
        // Forward winds without pausing, so the player is still playing under the held pedal when
        // it ends.
        QTest::newRow("hold mode forward let go under play")
            << H << 0 << false << qint64(5000) << false << "pP+ pF+ @100 pF-" << qint64(5500)
            << PLAYING << 0;

        // The one-shot commands (menus, keys, media controls) on the same state.
        QTest::newRow("play pause and skips")
            << T << 0 << false << qint64(5000) << false << "toggle skip_back skip_back skip_back"
            << qint64(0) << PLAYING << 0;
        // Two ticks before the pause and two after it: 5000 to 7000. The pause leaves the wind
        // running, and the release leaves the pause alone.
        QTest::newRow("pause in the middle of a wind")
            << T << 0 << false << qint64(5000) << true << "pF+ @200 pause @200 pF-" << qint64(7000)
            << PAUSED << 0;
        // The fourth pedal, or its key, asks the window once per press.
        QTest::newRow("finish and next") << T << 0 << false << qint64(5000) << true
                                         << "pN+ pN+ pN- kN+ kN-" << qint64(5000) << PLAYING << 2;
    }
    void presses_and_releases() {
        QFETCH(PedalPlayMode, mode);
        QFETCH(int, back_step_ms);
        QFETCH(bool, grows);
        QFETCH(qint64, start_ms);
        QFETCH(bool, playing);
        QFETCH(QString, steps);
        QFETCH(qint64, position);
        QFETCH(PlaybackState, state);
        QFETCH(int, finishes);
        _player->set_pedal_play_mode(mode);
        _player->set_back_step(back_step_ms, grows);
        load_at(start_ms, playing);
        // Made after load_at(), so the count covers the steps alone.
        QSignalSpy finish(_player.get(), &PlayerController::finish_next_requested);
        run(steps);
        QCOMPARE(_player->position(), position);
        QCOMPARE(_player->playback_state(), state);
        QCOMPARE(finish.count(), finishes);
        // Every key let go, nothing winds on.
        _clock->advance(1000);
        // A wind left running would have had ten more ticks in that second. The one row that ends
        // with rewind still down already stands at 0 and cannot go lower.
        QCOMPARE(_player->position(), position);
    }

    // A jump is told to the media controls, each tick of a wind too.
    void jumps_are_told() {
        load_at(5000, false);
        QSignalSpy jumped(_player.get(), &PlayerController::position_jumped);
        run(QStringLiteral("pR+ @300 pR- skip_forward"));
        // Three ticks and one skip, to 4500, 4000, 3500 and 6500. Pressing and letting go of the
        // pedal add no jump of their own.
        QCOMPARE(jumped.count(), 4);
        QCOMPARE(jumped.at(2).at(0).toLongLong(), qint64(3500));
        QCOMPARE(jumped.at(3).at(0).toLongLong(), qint64(6500));
    }

    // The first character of a step says what it does: + and - move the speed, r sets a rate, v a
    // volume, V and d move the volume, m toggles mute. The last two columns count signals, so a
    // step that changes nothing must add none.
    void levels_data() {
        QTest::addColumn<QString>("steps");
        QTest::addColumn<int>("speed");
        QTest::addColumn<int>("volume");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<int>("rate_changes");
        QTest::addColumn<int>("volume_changes");
        QTest::newRow("as started") << "" << 2 << 100 << false << 0 << 0;
        // Index 2 to 5 takes three steps. The other two stay at the top and are not reported.
        QTest::newRow("speeds cycle up to 2.0") << "+ + + + +" << 5 << 100 << false << 3 << 0;
        QTest::newRow("speeds down to 0.5") << "- - - -" << 0 << 100 << false << 2 << 0;
        QTest::newRow("up and back") << "+ -" << 2 << 100 << false << 2 << 0;
        // 1.3 is nearest to 1.25 (index 3), 0.6 to 0.5 (index 0), and 9 ends at the fastest, 2.0
        // (index 5).
        QTest::newRow("nearest speed") << "r1.3 r0.6 r9" << 5 << 100 << false << 3 << 0;
        // Reported are 95, 100, 5 and 0. The second V and the second d are already at a limit.
        QTest::newRow("volume stays within") << "v95 V V v5 d d" << 2 << 0 << false << 0 << 4;
        QTest::newRow("volume set to where it is") << "v100 v100" << 2 << 100 << false << 0 << 0;
        // The one report is for v40: muting is no change of volume.
        QTest::newRow("mute keeps the volume") << "v40 m" << 2 << 40 << true << 0 << 1;
        QTest::newRow("mute twice") << "m m" << 2 << 100 << false << 0 << 0;
    }
    // Speeds, volume and mute, made before the engine or after: the engine follows them.
    void levels() {
        QFETCH(QString, steps);
        QFETCH(int, speed);
        QFETCH(int, volume);
        QFETCH(bool, muted);
        QFETCH(int, rate_changes);
        QFETCH(int, volume_changes);
        // In the first round nothing has asked for an engine when the steps run, so the choices
        // have to be kept for it. In the second they have to reach an engine that is already
        // there.
        for (const bool engine_first : {false, true}) {
            make_player();
            if (engine_first)
                _player->prepare();
            QSignalSpy rates(_player.get(), &PlayerController::rate_changed);
            QSignalSpy volumes(_player.get(), &PlayerController::volume_changed);
            for (const QString& step : steps.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QChar op = step[0];
                const QString arg = step.mid(1);
                if (op == QLatin1Char('+'))
                    _player->speed_up();
                else if (op == QLatin1Char('-'))
                    _player->speed_down();
                else if (op == QLatin1Char('r'))
                    _player->set_rate(arg.toDouble());
                else if (op == QLatin1Char('v'))
                    _player->set_volume(arg.toInt());
                else if (op == QLatin1Char('V'))
                    _player->volume_up();
                else if (op == QLatin1Char('d'))
                    _player->volume_down();
                else if (op == QLatin1Char('m'))
                    _player->toggle_mute();
            }
            QCOMPARE(_player->speed_index(), speed);
            QCOMPARE(_player->rate(), PlayerController::SPEEDS[static_cast<std::size_t>(speed)]);
            QCOMPARE(_player->volume(), volume);
            QCOMPARE(_player->is_muted(), muted);
            QCOMPARE(rates.count(), rate_changes);
            QCOMPARE(volumes.count(), volume_changes);
            // In the round without prepare() this is the first request for the engine.
            QCOMPARE(_player->engine()->rate(), _player->rate());
            // The controller counts the volume from 0 to 100 and the engine from 0.0 to 1.0, so 40
            // is 0.4.
            QCOMPARE(_player->engine()->volume(), volume / 100.0);
            QCOMPARE(_player->engine()->is_muted(), muted);
        }
    }

    // The output reports its own fall back to the default: told once, at the first play.
    void fall_back_is_told_once() {
        make_player([](const QByteArray&) { return std::make_unique<FallenBackOutput>(); });
        QSignalSpy fell_back(_player.get(), &PlayerController::output_fell_back);
        _player->set_output_device("no_such_headset");
        load_at(0, true);
        QCOMPARE(fell_back.count(), 1);
        QCOMPARE(fell_back.at(0).at(0).toString(), QStringLiteral("no_such_headset"));
        // Pause, play, pause: one more play on an output that still reports its fall back, which
        // must not be told again.
        run(QStringLiteral("toggle toggle toggle"));
        QCOMPARE(fell_back.count(), 1);
    }

    // A device chosen after the engine is made gets an output of its own.
    void device_choice_makes_an_output() {
        _player->set_output_device("headset");
        // No output yet, as the choice waits until an engine is needed.
        QCOMPARE(_devices, QList<QByteArray>());
        _player->prepare();
        QCOMPARE(_devices, QList<QByteArray>{"headset"});
        // Given twice in a row: the second call changes nothing and must not make a third output.
        _player->set_output_device(QByteArray());
        _player->set_output_device(QByteArray());
        QCOMPARE(_devices, (QList<QByteArray>{"headset", ""}));
        QCOMPARE(_player->output_device(), QByteArray());
    }

    void failures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("kind");
        // A folder made under an audio file's name, so the path exists and yet cannot be read as a
        // file.
        QTest::newRow("not a regular file")
            << "a_folder.wav" << int(PlaybackFailure::Kind::NotAudio);
        // Told by its header, whatever its name says.
        QTest::newRow("a DS2 named as a WAV") << "ds2.wav" << int(PlaybackFailure::Kind::Ds2);
        QTest::newRow("empty") << "empty.mp3" << int(PlaybackFailure::Kind::Empty);
    }
    // Told once as a type, after the load returned; the next load forgets it.
    void failures() {
        QFETCH(QString, name);
        QFETCH(int, kind);
        const QString path = _dir.filePath(name);
        if (name == QLatin1String("a_folder.wav")) {
            QVERIFY(QDir().mkpath(path));
        } else if (name == QLatin1String("ds2.wav")) {
            test::DssFixture fixture;
            fixture.ds2 = true;
            QVERIFY(test::write_dss(path, fixture));
        } else {
            QFile file(path);
            // Opening for writing creates the file without a byte in it. It is closed at the end
            // of this block, before the load.
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QSignalSpy failed(_player.get(), &PlayerController::failed);
        _player->load_file(path);
        // A caller never gets the failure from inside load_file(). The wait() below depends on
        // that too, since it would miss a signal already sent.
        QCOMPARE(failed.count(), 0);
        QVERIFY(failed.wait(WAIT));
        const auto told = failed.at(0).at(0).value<PlaybackFailure>();
        QCOMPARE(int(told.kind), kind);
        QCOMPARE(_player->failure(), std::optional<PlaybackFailure>(told));
        QVERIFY(!_player->can_play());
        // Playing a file that failed leaves the player stopped and does not report the failure a
        // second time.
        _player->play();
        QCOMPARE(_player->playback_state(), PlaybackState::Stopped);
        QCOMPARE(failed.count(), 1);

        // The same player goes on to a good file, which must clear the stored failure without a
        // signal.
        load_at(0, false);
        QVERIFY(!_player->failure());
        QVERIFY(_player->can_play());
        QCOMPARE(failed.count(), 1);
    }
};

QTEST_GUILESS_MAIN(TestPlayerController)

#include "tst_playback_player_controller.moc"
