// The player engine without widgets, on an output that records what it is given: exact
// samples after a seek, speeds that keep the pitch, the channel choice and the boost,
// every kind of file a dictation comes in, and each failure.
#include "playback/core/playback_engine.h"
#include "playback/core/recording_output.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QMetaEnum>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace orvalis;

namespace {

// Drives a PlaybackEngine through a RecordingOutput, where the test plays the part of the sound
// card: frames move only when it calls take on the output, which keeps them as interleaved stereo
// floats to inspect. The two pumping helpers run the event loop whenever no frame is ready, so
// that the engine can go on. A test loads a file, sets its options, plays, pumps, then checks
// samples, peaks, pitch or the failure reported. Source files come from initTestCase or are made
// on demand, while engine and output are new for each data row.
constexpr int WAIT = 10000;
// Files written at this rate have one source frame per output frame at normal speed, so frame
// numbers can be compared directly.
constexpr int RATE = AudioOutput::RATE;

// Frames the engine gives from `engine`'s current place until it stops (or `limit`).
std::int64_t play_through(PlaybackEngine& engine, RecordingOutput& out, std::int64_t limit) {
    const std::int64_t start = out.frame_count();
    engine.play();
    const auto stopped = [&] {
        while (out.frame_count() - start < limit && out.take(1024) > 0) {
        }
        return engine.state() != PlaybackEngine::State::Playing ||
               out.frame_count() - start >= limit;
    };
    if (!QTest::qWaitFor(stopped, 60000))
        qWarning("still playing after %lld frames",
                 static_cast<long long>(out.frame_count() - start));
    return out.frame_count() - start;
}

// Frames taken while playing, `count` of them; false when they did not come.
bool take(PlaybackEngine& engine, RecordingOutput& out, std::int64_t count) {
    const std::int64_t until = out.frame_count() + count;
    const auto taken = [&] {
        while (out.frame_count() < until &&
               out.take(static_cast<int>(std::min<std::int64_t>(1024, until - out.frame_count()))) >
                   0) {
        }
        return out.frame_count() == until;
    };
    if (!QTest::qWaitFor(taken, WAIT))
        qWarning("%lld frames of %lld; phase %s, at %lld, paused %d",
                 static_cast<long long>(out.frame_count()), static_cast<long long>(until),
                 QMetaEnum::fromType<PlaybackEngine::Phase>().valueToKey(int(engine.phase())),
                 static_cast<long long>(engine.position()), int(out.is_paused()));
    return out.frame_count() == until;
}

// The frequency of the loudest partial of a channel, by counting rising zero crossings
// over the middle of the signal.
double frequency(const std::vector<float>& frames, int channel) {
    // Samples are interleaved in pairs, so there are half as many frames as floats.
    const std::size_t count = frames.size() / 2;
    // The first and last quarters are left out, which keeps starts, endings and codec or filter
    // edges from disturbing the count.
    const std::size_t from = count / 4;
    const std::size_t to = count * 3 / 4;
    int crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        const float a = frames[(i - 1) * 2 + channel];
        const float b = frames[i * 2 + channel];
        // The strict test on one side and the inclusive one on the other count a crossing once,
        // even when a sample is exactly zero.
        if (a < 0.0F && b >= 0.0F) {
            const std::size_t at = i;
            if (crossings == 0)
                first = at;
            last = at;
            ++crossings;
        }
    }
    // One crossing bounds no full period, and last - first would be zero below.
    if (crossings < 2)
        return 0.0;
    // N crossings enclose N - 1 periods. At 48000 Hz, 11 crossings spread over 1091 frames give 10
    // * 48000 / 1091, about 440 Hz.
    return (crossings - 1) * static_cast<double>(RATE) / static_cast<double>(last - first);
}

// Largest absolute sample of one channel, found by starting at its offset and stepping over the
// other. An empty recording also gives 0, so a test for silence must first make sure that frames
// were taken.
float peak(const std::vector<float>& frames, int channel) {
    float p = 0.0F;
    for (std::size_t i = channel; i < frames.size(); i += 2)
        p = std::max(p, std::abs(frames[i]));
    return p;
}

// Takes `count` frames as a device does, at its pace on the clock (a millisecond's worth
// at a time), so that the worker has the time it would have; false when they did not come.
bool take_paced(RecordingOutput& out, std::int64_t count) {
    QElapsedTimer clock;
    clock.start();
    const std::int64_t start = out.frame_count();
    while (out.frame_count() - start < count && clock.elapsed() < WAIT) {
        const std::int64_t due =
            std::min<std::int64_t>(count, clock.nsecsElapsed() * RATE / 1000000000);
        if (due > out.frame_count() - start) {
            (void)out.take(static_cast<int>(due - (out.frame_count() - start)));
        } else {
            QCoreApplication::processEvents();
            QThread::usleep(200);
        }
    }
    return out.frame_count() - start == count;
}

// The sweep: its frequency rises linearly with the time in the file, so that the frequency
// heard names the place in the file that is heard at any speed.
constexpr double SWEEP_FROM_HZ = 300.0;
constexpr double SWEEP_HZ_PER_S = 500.0;
constexpr int SWEEP_SECONDS = 6;

double sweep(std::int64_t frame, int rate) {
    const double t = static_cast<double>(frame) / rate;
    return 0.5 * std::sin(2.0 * M_PI * (SWEEP_FROM_HZ * t + SWEEP_HZ_PER_S * t * t / 2.0));
}

// The place in the sweep (a sample of the file) heard around the recorded frame `at`, and
// the recorded frame it is exactly heard at, from the rising zero crossings of the left
// channel over the `width` frames before `at`: their mean frequency is the one at their middle.
std::pair<double, double> sweep_place(const std::vector<float>& frames, std::int64_t at,
                                      std::int64_t width) {
    double first = -1.0;
    double last = -1.0;
    int crossings = 0;
    for (std::int64_t i = std::max<std::int64_t>(1, at - width); i < at; ++i) {
        const float a = frames[static_cast<std::size_t>(i - 1) * 2];
        const float b = frames[static_cast<std::size_t>(i) * 2];
        if (a < 0.0F && b >= 0.0F) {
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (crossings == 0)
                first = t;
            last = t;
            ++crossings;
        }
    }
    if (crossings < 3)
        return {-1.0, 0.0};
    const double hz = (crossings - 1) * static_cast<double>(RATE) / (last - first);
    return {(hz - SWEEP_FROM_HZ) / SWEEP_HZ_PER_S * RATE, (first + last) / 2.0};
}

} // namespace

class TestPlaybackEngine : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    // Borrowed from _engine, which owns the output. It is valid from init until cleanup and must
    // not be used after the engine is gone.
    RecordingOutput* _out = nullptr;
    std::unique_ptr<PlaybackEngine> _engine;

    QString path(const QString& name) const { return _dir.filePath(name); }

    // Loads a file and waits until the engine reports it ready. A failure here returns from this
    // helper only, so the calling test runs on although it is already marked as failed.
    void load(const QString& file) {
        // The spy exists before the load, and wait counts only signals that arrive while it waits,
        // so ready has to come through the event loop after load returns.
        QSignalSpy ready(_engine.get(), &PlaybackEngine::ready);
        _engine->load(file);
        QVERIFY2(ready.wait(WAIT), qPrintable(file));
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        // Left: the frame index in a ramp; right: its negative, so that both sides and
        // every frame can be told apart.
        QVERIFY(test::write_audio(path("ramp.wav"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, RATE,
                                  RATE * 4, [](std::int64_t f, int c) {
                                      const double v = static_cast<double>(f % 20000) / 20000.0;
                                      return c == 0 ? v : -v;
                                  }));
        QVERIFY(test::write_audio(path("ramp.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, RATE,
                                  RATE * 4, [](std::int64_t f, int c) {
                                      const double v = static_cast<double>(f % 20000) / 20000.0;
                                      return c == 0 ? v : -v;
                                  }));
        QVERIFY(test::write_audio(
            path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, RATE, RATE * 3,
            [](std::int64_t f, int) { return 0.5 * std::sin(2.0 * M_PI * 440.0 * f / RATE); }));
        for (const int rate : {RATE, 44100, 22050, 16000})
            QVERIFY(test::write_audio(path(QStringLiteral("sweep%1.wav").arg(rate)),
                                      SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate,
                                      rate * SWEEP_SECONDS,
                                      [rate](std::int64_t f, int) { return sweep(f, rate); }));
        // An interview: one voice left at 440 Hz, loud; one right at 660 Hz, quiet.
        QVERIFY(test::write_audio(path("sides.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, RATE,
                                  RATE, [](std::int64_t f, int c) {
                                      return c == 0 ? 0.5 * std::sin(2.0 * M_PI * 440.0 * f / RATE)
                                                    : 0.1 * std::sin(2.0 * M_PI * 660.0 * f / RATE);
                                  }));
    }

    void init() {
        auto out = std::make_unique<RecordingOutput>();
        // The plain pointer must be taken before the move, which leaves the local one empty.
        _out = out.get();
        _engine = std::make_unique<PlaybackEngine>(std::move(out));
    }
    // Destroys the output along with the engine, leaving _out dangling until the next init.
    void cleanup() { _engine.reset(); }

    // The engine's phases, step by step: each step names the phases it passes through
    // (phase_changed), and the views read from the phase follow. "open" waits for the
    // worker's news of the file, "end" plays until playing stops, "at" reads the position.
    void phases_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("phases");
        QTest::newRow("transport")
            << QStringList{"load tone.wav", "open", "play",  "pause",   "seek 1000",
                           "at 1000",       "play", "end",   "at 3000", "play",
                           "stop",          "at 0", "unload"}
            << QStringList{"Loading", "Ready", "Playing",       "Paused", "", "",     "Playing",
                           "Ended",   "",      "Ready Playing", "Ready",  "", "Empty"};
        QTest::newRow("seek while opening")
            << QStringList{"load tone.wav", "seek 1500", "at 1500", "open", "at 1500", "play"}
            << QStringList{"Loading", "Seeking", "", "Ready", "", "Playing"};
        QTest::newRow("play while opening")
            << QStringList{"load tone.wav", "play", "open", "end", "at 3000"}
            << QStringList{"Loading", "Playing", "", "Ended", ""};
        QTest::newRow("pause while opening")
            << QStringList{"load tone.wav", "pause", "seek 2000", "open", "at 2000", "play"}
            << QStringList{"Loading", "Paused", "", "", "", "Playing"};
        QTest::newRow("stop while opening")
            << QStringList{"load tone.wav", "play", "stop", "open", "at 0"}
            << QStringList{"Loading", "Playing", "Seeking", "Ready", ""};
        // Paused at the end, it has ended still: the next play starts over.
        QTest::newRow("pause after the end")
            << QStringList{"load tone.wav", "open", "play", "end", "pause", "play", "at-start"}
            << QStringList{"Loading", "Ready", "Playing", "Ended", "", "Ready Playing", ""};
        QTest::newRow("seek after the end")
            << QStringList{"load tone.wav", "open", "play", "end", "seek 500", "at 500"}
            << QStringList{"Loading", "Ready", "Playing", "Ended", "Ready", ""};
        QTest::newRow("another file while playing")
            << QStringList{"load tone.wav", "open", "play", "load sides.wav", "open"}
            << QStringList{"Loading", "Ready", "Playing", "Loading", "Ready"};
        // A failed file takes nothing until another is loaded.
        QTest::newRow("missing file")
            << QStringList{"load gone.wav", "open", "play",          "pause",
                           "seek 500",      "stop", "load tone.wav", "open"}
            << QStringList{"Loading", "Failed", "", "", "", "", "Loading", "Ready"};
        QTest::newRow("no output")
            << QStringList{"no device", "load tone.wav", "open", "play", "pause"}
            << QStringList{"", "Loading", "Ready", "Failed", ""};
        QTest::newRow("cut file") << QStringList{"load phase-cut.wav", "open", "play", "end"}
                                  << QStringList{"Loading", "Ready", "Playing", "Failed"};
        QTest::newRow("unload while opening") << QStringList{"load tone.wav", "unload", "play"}
                                              << QStringList{"Loading", "Empty", ""};
    }
    void phases() {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, phases);
        QCOMPARE(steps.size(), phases.size());
        if (!QFile::exists(path("phase-cut.wav"))) {
            QFile in(path("ramp.wav"));
            QVERIFY(in.open(QIODevice::ReadOnly));
            const QByteArray whole = in.readAll();
            QFile cut(path("phase-cut.wav"));
            QVERIFY(cut.open(QIODevice::WriteOnly));
            cut.write(whole.left(whole.size() * 5 / 8));
        }
        const QMetaEnum names = QMetaEnum::fromType<PlaybackEngine::Phase>();
        QCOMPARE(_engine->phase(), PlaybackEngine::Phase::Empty);
        QStringList told;
        connect(_engine.get(), &PlaybackEngine::phase_changed, this,
                [&told, &names](PlaybackEngine::Phase phase) {
                    told << QString::fromLatin1(names.valueToKey(int(phase)));
                });
        int news = 0;
        connect(_engine.get(), &PlaybackEngine::ready, this, [&news] { ++news; });
        connect(_engine.get(), &PlaybackEngine::failed, this, [&news] { ++news; });
        for (int i = 0; i < steps.size(); ++i) {
            const QString verb = steps[i].section(QLatin1Char(' '), 0, 0);
            const QString argument = steps[i].section(QLatin1Char(' '), 1);
            const QByteArray where = QStringLiteral("step %1 (%2)").arg(i).arg(steps[i]).toUtf8();
            told.clear();
            if (verb == QLatin1String("load")) {
                news = 0;
                _engine->load(path(argument));
            } else if (verb == QLatin1String("open")) {
                QTRY_VERIFY2_WITH_TIMEOUT(news > 0, where.constData(), WAIT);
            } else if (verb == QLatin1String("play")) {
                _engine->play();
            } else if (verb == QLatin1String("pause")) {
                _engine->pause();
            } else if (verb == QLatin1String("stop")) {
                _engine->stop();
            } else if (verb == QLatin1String("seek")) {
                _engine->seek(argument.toLongLong());
            } else if (verb == QLatin1String("unload")) {
                _engine->unload();
            } else if (verb == QLatin1String("end")) {
                const auto stopped = [this] {
                    while (_out->take(1024) > 0) {
                    }
                    return _engine->state() != PlaybackEngine::State::Playing;
                };
                QVERIFY2(QTest::qWaitFor(stopped, WAIT), where.constData());
            } else if (verb == QLatin1String("at")) {
                QCOMPARE(_engine->position(), argument.toLongLong());
            } else if (verb == QLatin1String("at-start")) {
                // Playing from the start: what plays is the tone's first frames again.
                QVERIFY(take(*_engine, *_out, 10));
                QVERIFY2(_engine->position() < 100, where.constData());
            } else if (verb == QLatin1String("no")) {
                _out->set_unavailable(true);
            } else {
                QFAIL(where.constData());
            }
            const QStringList want =
                phases[i].isEmpty() ? QStringList() : phases[i].split(QLatin1Char(' '));
            QVERIFY2(told == want,
                     qPrintable(QStringLiteral("%1: %2, want %3")
                                    .arg(QString::fromUtf8(where), told.join(QLatin1Char(' ')),
                                         want.join(QLatin1Char(' ')))));
            // The views read from the phase.
            const PlaybackEngine::Phase phase = _engine->phase();
            const PlaybackEngine::State state =
                phase == PlaybackEngine::Phase::Playing  ? PlaybackEngine::State::Playing
                : phase == PlaybackEngine::Phase::Paused ? PlaybackEngine::State::Paused
                                                         : PlaybackEngine::State::Stopped;
            QVERIFY2(_engine->state() == state, where.constData());
            QVERIFY2(_engine->reached_end() == (phase == PlaybackEngine::Phase::Ended),
                     where.constData());
            QVERIFY2(_engine->failure().has_value() == (phase == PlaybackEngine::Phase::Failed),
                     where.constData());
        }
    }

    void exact_samples_after_a_seek_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<double>("tolerance");
        QTest::newRow("float wav") << QStringLiteral("ramp.wav") << 1e-6;
        // Two steps of a 16-bit sample, to leave room for rounding when the ramp is stored.
        QTest::newRow("16-bit flac") << QStringLiteral("ramp.flac") << 2.0 / 32768.0;
    }
    void exact_samples_after_a_seek() {
        QFETCH(QString, file);
        QFETCH(double, tolerance);
        load(path(file));
        QCOMPARE(_engine->duration(), qint64(4000));
        // The targets jump backwards as well as forwards, and none is a round number of
        // milliseconds except the last.
        for (const qint64 target : {qint64(123457), qint64(7), qint64(150001), qint64(60000)}) {
            _engine->pause();
            // Clearing after the seek drops the frames of the previous round, so index 0 of the
            // recording is the target frame itself.
            _engine->seek_sample(target);
            _out->clear();
            _engine->play();
            QVERIFY2(take(*_engine, *_out, 300), qPrintable(QString::number(target)));
            for (int i = 0; i < 300; ++i) {
                // For target 123457 the first value wanted is 3457 / 20000 = 0.17285 on the left,
                // and its negative on the right.
                const double want = static_cast<double>((target + i) % 20000) / 20000.0;
                const auto got = _out->frames();
                QVERIFY2(std::abs(got[i * 2] - want) <= tolerance &&
                             std::abs(got[i * 2 + 1] + want) <= tolerance,
                         qPrintable(QStringLiteral("%1 + %2: %3, want %4")
                                        .arg(target)
                                        .arg(i)
                                        .arg(got[i * 2])
                                        .arg(want)));
            }
        }
        // A seek in milliseconds lands on the sample of that time.
        _engine->seek(2500);
        // The new position must show at once, before any frame has been taken.
        QCOMPARE(_engine->position(), qint64(2500));
        _out->clear();
        // No play call is needed, because the last round of the loop left the engine playing.
        QVERIFY(take(*_engine, *_out, 10));
        // 2500 ms at 48000 Hz is frame 120000, a multiple of 20000, so the ramp stands at 0 there.
        QVERIFY(std::abs(_out->frames()[0] - (120000 % 20000) / 20000.0) <= tolerance + 1e-6);
    }

    // The position is the frame the loudspeaker plays: what the output took less what it
    // says it still holds.
    void position_is_what_is_heard() {
        load(path("ramp.wav"));
        // A tenth of a second counts as still held by the output. After one second taken, 48000 -
        // 4800 = 43200 frames have been heard, which is the 900 ms expected below.
        _out->set_delay(RATE / 10);
        _engine->play();
        QVERIFY(take(*_engine, *_out, RATE));
        QCOMPARE(_engine->position(), qint64(900));
        _engine->pause();
        QCOMPARE(_engine->position(), qint64(900));
        QCOMPARE(_engine->state(), PlaybackEngine::State::Paused);
        QVERIFY(_out->is_paused());
        // A paused output hands out nothing, even when frames are waiting.
        QCOMPARE(_out->take(100), 0);
        // Resumed, it goes on with the next frame: nothing twice, nothing dropped.
        _engine->play();
        _out->clear();
        QVERIFY(take(*_engine, *_out, 1));
        // The next frame is number 48000, not the 43200 last heard, since the held frames were
        // already handed over. 48000 % 20000 = 8000, so the value is 0.4.
        QCOMPARE(_out->frames()[0], float((RATE % 20000) / 20000.0));
    }

    void speed_keeps_the_pitch_data() {
        QTest::addColumn<double>("rate");
        QTest::newRow("0.5") << 0.5;
        QTest::newRow("0.75") << 0.75;
        QTest::newRow("1.25") << 1.25;
        QTest::newRow("2.0") << 2.0;
    }
    void speed_keeps_the_pitch() {
        QFETCH(double, rate);
        // Given before the file, so that no block is made at the old speed: the queue fills
        // as soon as the file is open, and a speed asked later applies after it.
        _engine->set_rate(rate);
        load(path("tone.wav"));
        // Ten seconds leave room for the slowest row, which lasts six.
        const std::int64_t frames = play_through(*_engine, *_out, RATE * 10);
        // Tells a real end of file from a stop at the limit or the timeout.
        QVERIFY(_engine->reached_end());
        // Three seconds last 3 / rate: at 0.75 four seconds.
        const double seconds = static_cast<double>(frames) / RATE;
        // The margin is 2 % of the expected length: 0.12 s either way at speed 0.5.
        QVERIFY2(std::abs(seconds - 3.0 / rate) < 0.02 * 3.0 / rate,
                 qPrintable(QString::number(seconds)));
        // Plain resampling would shift the tone with the speed, to 220 Hz at 0.5. The 1 % margin
        // rules that out.
        const double hz = frequency(_out->frames(), 0);
        QVERIFY2(std::abs(hz - 440.0) < 4.4, qPrintable(QString::number(hz)));
    }

    // A speed changed while playing goes on without a gap, and back to 1.0 too.
    void speed_changes_without_a_gap() {
        load(path("tone.wav"));
        _engine->play();
        // The three takes make two seconds of output at speeds of 1.0 or less, so the three-second
        // tone does not run out.
        QVERIFY(take(*_engine, *_out, RATE / 2));
        _engine->set_rate(0.75);
        QVERIFY(take(*_engine, *_out, RATE));
        _engine->set_rate(1.0);
        QVERIFY(take(*_engine, *_out, RATE / 2));
        // No stretch of silence longer than a period of the tone anywhere.
        int quiet = 0;
        int longest = 0;
        const auto& f = _out->frames();
        for (std::size_t i = 0; i < f.size(); i += 2) {
            // Length of the current quiet run on the left channel, reset by the first louder
            // sample. A sine of amplitude 0.5 is this close to zero for only about a frame at a
            // crossing.
            quiet = std::abs(f[i]) < 0.01F ? quiet + 1 : 0;
            longest = std::max(longest, quiet);
        }
        QVERIFY2(longest < RATE / 440, qPrintable(QString::number(longest)));
        // The middle half measured here runs from 0.5 s to 1.5 s, which is the stretch taken after
        // the change to 0.75.
        QVERIFY(std::abs(frequency(_out->frames(), 0) - 440.0) < 4.4);
    }

    // A speed change is heard at once: the output drops what it holds (12 ms here, as the
    // sound server's stream holds) and the new speed follows from the place heard, faded in
    // from the old speed's frames that would have played. Counted in the frames heard: how
    // many came at the old speed after the output dropped what it held, the output taking
    // them at a device's pace; and how far the place in the file jumps where the new speed
    // starts. How long the worker takes to make the new speed is the machine's and is
    // measured by bench_response; here it only has to come while the half second plays.
    void speed_change_is_heard_at_once_data() {
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("1.0 to 0.75") << 1.0 << 0.75;
        QTest::newRow("0.75 to 1.0") << 0.75 << 1.0;
        QTest::newRow("0.5 to 2.0") << 0.5 << 2.0;
        QTest::newRow("1.5 to 0.5") << 1.5 << 0.5;
        QTest::newRow("2.0 to 1.25") << 2.0 << 1.25;
        QTest::newRow("1.0 to 1.5") << 1.0 << 1.5;
        QTest::newRow("1.5 to 1.0") << 1.5 << 1.0;
    }
    void speed_change_is_heard_at_once() {
        QFETCH(double, from);
        QFETCH(double, to);
        constexpr std::int64_t WIDTH = RATE / 50;
        constexpr std::int64_t STEP = RATE / 400;
        constexpr std::int64_t FIT = RATE / 5;
        // The fade, and the stretcher's own smoothing of the new speed's start.
        constexpr std::int64_t SETTLE = RATE / 40;
        _out->set_held(RATE * 12 / 1000);
        _engine->set_rate(from);
        load(path(QStringLiteral("sweep%1.wav").arg(RATE)));
        _engine->seek(500);
        _engine->play();
        QVERIFY(take_paced(*_out, RATE / 2));
        const std::int64_t asked = _out->frame_count();
        const auto [before, before_at] = sweep_place(_out->frames(), asked, WIDTH);
        QVERIFY(before > 0.0);
        _engine->set_rate(to);
        QVERIFY(take_paced(*_out, RATE / 2));
        const std::int64_t end = _out->frame_count();
        const auto [after, after_at] = sweep_place(_out->frames(), end, WIDTH);
        QVERIFY(after > 0.0);
        const std::int64_t at = _out->dropped_at();
        QVERIFY2(at >= asked && at < end - FIT - SETTLE, qPrintable(QString::number(at - asked)));
        // The file went on by `from` frames a frame until the change was heard, then `to`.
        const double span = after_at - before_at;
        const double moved = after - before;
        const double old_frames = (moved - to * span) / (from - to);
        const double old_ms = (old_frames - (static_cast<double>(at) - before_at)) * 1000.0 / RATE;
        QVERIFY2(old_ms < 10.0, qPrintable(QStringLiteral("%1 ms at the old speed").arg(old_ms)));
        // Where the new speed starts, the places heard before (at the old speed) and after
        // (at the new one) meet: nothing is heard twice or missed, beyond what the position
        // may be off at a speed.
        double sum_before = 0.0;
        int n_before = 0;
        double sum_after = 0.0;
        int n_after = 0;
        for (std::int64_t e = at - FIT; e <= at + SETTLE + FIT; e += STEP) {
            const auto [place, heard_at] = sweep_place(_out->frames(), e, WIDTH);
            if (place <= 0.0)
                continue;
            if (e <= at) {
                sum_before += place + from * (static_cast<double>(at) - heard_at);
                ++n_before;
            } else if (e - WIDTH >= at + SETTLE) {
                sum_after += place - to * (heard_at - static_cast<double>(at));
                ++n_after;
            }
        }
        QVERIFY(n_before > 0 && n_after > 0);
        const double jump_ms = (sum_after / n_after - sum_before / n_before) * 1000.0 / RATE;
        QVERIFY2(std::abs(jump_ms) < 5.0,
                 qPrintable(QStringLiteral("the place jumps by %1 ms").arg(jump_ms)));
    }

    // The position is what is heard at every speed, also after a change between two
    // stretched ones, whose stretcher delays differ.
    void position_is_heard_after_a_speed_change_data() {
        QTest::addColumn<int>("rate");
        QTest::addColumn<double>("from");
        QTest::addColumn<double>("to");
        QTest::newRow("0.5 to 2.0") << RATE << 0.5 << 2.0;
        QTest::newRow("0.75 to 1.5") << RATE << 0.75 << 1.5;
        QTest::newRow("1.5 to 0.5") << RATE << 1.5 << 0.5;
        QTest::newRow("2.0 to 1.25") << RATE << 2.0 << 1.25;
        QTest::newRow("1.0 to 0.75") << RATE << 1.0 << 0.75;
        QTest::newRow("0.75 to 1.0") << RATE << 0.75 << 1.0;
        // The stretch runs at another rate than the file's, or the output's.
        QTest::newRow("0.5 to 2.0 at 44.1 kHz") << 44100 << 0.5 << 2.0;
        QTest::newRow("1.5 to 0.75 at 44.1 kHz") << 44100 << 1.5 << 0.75;
        QTest::newRow("0.5 to 2.0 at 22.05 kHz") << 22050 << 0.5 << 2.0;
        QTest::newRow("0.75 to 1.5 at 16 kHz") << 16000 << 0.75 << 1.5;
    }

    void position_is_heard_after_a_speed_change() {
        QFETCH(int, rate);
        QFETCH(double, from);
        QFETCH(double, to);
        constexpr std::int64_t WIDTH = RATE / 50;
        _engine->set_rate(from);
        load(path(QStringLiteral("sweep%1.wav").arg(rate)));
        _engine->seek(500);
        _engine->play();
        const auto check = [&](const char* when) {
            const auto [heard, heard_at] = sweep_place(_out->frames(), _out->frame_count(), WIDTH);
            // Told as the place of the recorded frame heard_at.
            _out->set_delay(std::llround(static_cast<double>(_out->frame_count()) - heard_at));
            const double told = static_cast<double>(_engine->position());
            const double off = told - heard * 1000.0 / RATE;
            QVERIFY2(std::abs(off) <= 5.0, qPrintable(QStringLiteral("%1: told %2 ms, heard %3 ms")
                                                          .arg(QLatin1String(when))
                                                          .arg(told)
                                                          .arg(heard * 1000.0 / RATE)));
            _out->set_delay(0);
        };
        QVERIFY(take(*_engine, *_out, RATE / 2));
        check("before");
        _engine->set_rate(to);
        QVERIFY(take(*_engine, *_out, RATE / 2));
        check("after");
        QVERIFY(take(*_engine, *_out, RATE / 2));
        check("later");
    }

    void channel_choice_and_boost_data() {
        QTest::addColumn<int>("choice");
        QTest::addColumn<double>("boost");
        QTest::addColumn<double>("left_peak");
        QTest::addColumn<double>("right_peak");
        QTest::addColumn<double>("left_hz");
        QTest::addColumn<double>("right_hz");
        // Choosing one side sends it to both outputs, so the left and right rows expect the same
        // peak and pitch twice, while this one keeps the sides apart.
        QTest::newRow("both") << int(ChannelChoice::Both) << 0.0 << 0.5 << 0.1 << 440.0 << 660.0;
        QTest::newRow("left") << int(ChannelChoice::Left) << 0.0 << 0.5 << 0.5 << 440.0 << 440.0;
        QTest::newRow("right") << int(ChannelChoice::Right) << 0.0 << 0.1 << 0.1 << 660.0 << 660.0;
        // +12 dB makes the quiet side four times louder; the loud one meets the limiter.
        QTest::newRow("right, +12 dB")
            << int(ChannelChoice::Right) << 12.0 << 0.398 << 0.398 << 660.0 << 660.0;
        // 12 dB is a factor of about 3.98. The loud side would reach 1.99 and is held at 0.98,
        // while the quiet one in the row above gets to 0.398.
        QTest::newRow("left, +12 dB, limited")
            << int(ChannelChoice::Left) << 12.0 << 0.98 << 0.98 << 440.0 << 440.0;
    }
    void channel_choice_and_boost() {
        QFETCH(int, choice);
        QFETCH(double, boost);
        QFETCH(double, left_peak);
        QFETCH(double, right_peak);
        QFETCH(double, left_hz);
        QFETCH(double, right_hz);
        load(path("sides.wav"));
        // Set after the file is ready, yet the peaks cover the whole recording: one block with the
        // old choice or boost would show. These settings must therefore also act on audio prepared
        // before they were changed.
        _engine->set_channels(static_cast<ChannelChoice>(choice));
        _engine->set_boost_db(boost);
        play_through(*_engine, *_out, RATE * 2);
        // The limiter's ceiling of 0.98 with a little room for float rounding, checked in all
        // rows, boosted or not.
        QVERIFY(peak(_out->frames(), 0) <= 0.9801F);
        QVERIFY(peak(_out->frames(), 1) <= 0.9801F);
        QVERIFY2(std::abs(peak(_out->frames(), 0) - left_peak) < 0.01,
                 qPrintable(QString::number(peak(_out->frames(), 0))));
        QVERIFY2(std::abs(peak(_out->frames(), 1) - right_peak) < 0.01,
                 qPrintable(QString::number(peak(_out->frames(), 1))));
        QVERIFY(std::abs(frequency(_out->frames(), 0) - left_hz) < 2.0);
        QVERIFY(std::abs(frequency(_out->frames(), 1) - right_hz) < 2.0);
    }

    void volume_and_mute() {
        load(path("sides.wav"));
        _engine->set_volume(0.5);
        _engine->play();
        QVERIFY(take(*_engine, *_out, RATE / 4));
        // The left side's peak of 0.5 at half volume.
        QVERIFY(std::abs(peak(_out->frames(), 0) - 0.25F) < 0.01F);
        // Muting has to reach the very next frame taken: the recording is cleared after it and its
        // peak must be exactly zero. The volume keeps its value meanwhile.
        _engine->set_muted(true);
        _out->clear();
        QVERIFY(take(*_engine, *_out, RATE / 4));
        QCOMPARE(peak(_out->frames(), 0), 0.0F);
        QVERIFY(_engine->is_muted());
        QCOMPARE(_engine->volume(), 0.5);
    }

    void every_kind_of_file_plays_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode"); // ffmpeg's output options; empty: DSS
        QTest::addColumn<int>("dss_codec");
        const auto row = [](const char* name, const QStringList& options) {
            QTest::newRow(name) << QString::fromLatin1(name) << options << -1;
        };
        row("pcm16.wav", {"-c:a", "pcm_s16le"});
        row("pcm8.wav", {"-c:a", "pcm_u8"});
        row("alaw.wav", {"-c:a", "pcm_alaw"});
        row("mulaw.wav", {"-c:a", "pcm_mulaw"});
        row("ima.wav", {"-c:a", "adpcm_ima_wav"});
        row("msadpcm.wav", {"-c:a", "adpcm_ms"});
        row("gsm.wav", {"-c:a", "libgsm_ms", "-ar", "8000"});
        row("mp3in.wav", {"-c:a", "libmp3lame", "-f", "wav"});
        row("voice.mp3", {"-c:a", "libmp3lame"});
        row("vorbis.ogg", {"-c:a", "libvorbis"});
        row("opus.ogg", {"-c:a", "libopus"});
        row("speex.ogg", {"-c:a", "libspeex", "-ar", "16000"});
        row("voice.flac", {"-c:a", "flac"});
        row("aac.m4a", {"-c:a", "aac"});
        row("alac.m4a", {"-c:a", "alac"});
        row("video.mp4", {"-c:a", "aac"});
        row("chained.ogg", {});
        // Phone and messaging recordings, and what other computers record.
        row("voice.opus", {"-c:a", "libopus"});
        row("phone.3gp", {"-c:a", "aac", "-ar", "16000"});
        row("phone.aac", {"-c:a", "aac", "-f", "adts"});
        row("voice.aiff", {"-c:a", "pcm_s16be"});
        row("voice.aif", {"-c:a", "pcm_s16be", "-f", "aiff"});
        row("voice.wma", {"-c:a", "wmav2"});
        row("phone.amr", {});
        QTest::newRow("sp.dss") << QStringLiteral("sp.dss") << QStringList() << 0;
        QTest::newRow("lp.dss") << QStringLiteral("lp.dss") << QStringList() << 2;
        // Judged by its header, not its name.
        QTest::newRow("dss named ds2") << QStringLiteral("sp.ds2") << QStringList() << 0;
    }
    void every_kind_of_file_plays() {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        QFETCH(int, dss_codec);
        const QString file = path(name);
        double seconds = 4.0;
        if (dss_codec >= 0) {
            test::DssFixture dss;
            dss.codec = dss_codec;
            dss.seconds = seconds;
            QVERIFY(test::write_dss(file, dss));
            seconds = static_cast<double>(test::dss_frames(dss)) *
                      test::dss_frame_samples(dss_codec) / test::dss_rate(dss_codec);
        } else if (name.endsWith(QStringLiteral(".amr"))) {
            // Debian's ffmpeg has no AMR encoder.
            QVERIFY(test::write_amr(file, seconds));
        } else {
            if (!test::ffmpeg_available())
                QSKIP("the ffmpeg tool makes these files");
            const QString source = path("source.wav");
            if (!QFile::exists(source))
                QVERIFY(test::write_audio(
                    source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050 * 4,
                    [](std::int64_t f, int c) { return test::voice(f, c, 22050); }));
            if (name == QStringLiteral("chained.ogg")) {
                // Two Ogg Vorbis streams one after the other, as a recorder's split makes them.
                QVERIFY(test::run_ffmpeg({"-i", source, "-c:a", "libvorbis", path("one.ogg")}));
                QVERIFY(test::run_ffmpeg(
                    {"-i", source, "-ar", "16000", "-c:a", "libvorbis", path("two.ogg")}));
                QFile out(file);
                QVERIFY(out.open(QIODevice::WriteOnly));
                for (const char* part : {"one.ogg", "two.ogg"}) {
                    QFile in(path(part));
                    QVERIFY(in.open(QIODevice::ReadOnly));
                    out.write(in.readAll());
                }
                seconds = 8.0;
            } else if (name == QStringLiteral("video.mp4")) {
                QVERIFY(
                    test::run_ffmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=10", "-i",
                                      source, "-shortest", "-c:v", "mpeg4", "-c:a", "aac", file}));
            } else {
                QVERIFY(test::run_ffmpeg(QStringList{"-i", source} + encode + QStringList{file}));
            }
        }
        load(file);
        QVERIFY(!_engine->failure());
        const std::int64_t frames = play_through(*_engine, *_out, RATE * 20);
        QVERIFY2(_engine->reached_end(), qPrintable(QString::number(frames)));
        QVERIFY2(!_engine->failure(),
                 qPrintable(_engine->failure() ? _engine->failure()->text() : QString()));
        // All of it, give or take the codecs' padding (a chained file is told by its end).
        const double heard = static_cast<double>(frames) / RATE;
        // A DSS's last block is padded with up to a dozen frames the recorder leaves.
        const double padding = dss_codec >= 0 ? 0.4 : 0.0;
        QVERIFY2(heard > seconds - 0.15 && heard < seconds + 0.15 + padding,
                 qPrintable(QString::number(heard)));
        QVERIFY(peak(_out->frames(), 0) > 0.05F);
    }

    void failures_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString empty = QStringLiteral(
            "Lecture impossible : le fichier est vide. Demandez à son auteur de vous le renvoyer.");
        const QString not_audio =
            QStringLiteral("Lecture impossible : ce fichier n'est pas un enregistrement audio "
                           "reconnu. Demandez à son auteur de vous le renvoyer.");
        const QString ds2 = PlaybackFailure{PlaybackFailure::Kind::Ds2, 0, {}}.text();
        const QByteArray text = QByteArray("Rendez-vous mardi a 10 h.\n").repeated(200);
        test::DssFixture pro;
        pro.ds2 = true;
        pro.version = 6;
        pro.length = "000105";
        QByteArray ds2_bytes = test::dss_header(pro);
        ds2_bytes.append(QByteArray(8192, '\x5a'));
        QTest::newRow("empty") << QStringLiteral("empty.wav") << QByteArray() << empty;
        QTest::newRow("text") << QStringLiteral("notes.mp3") << text << not_audio;
        QTest::newRow("missing") << QString() << QByteArray()
                                 << QStringLiteral(
                                        "Lecture impossible : le fichier ne peut pas être lu.");
        // A DSS Pro is told by its header: an empty or random .ds2 is not one, and one with
        // another name is.
        QTest::newRow("empty ds2") << QStringLiteral("vide.ds2") << QByteArray() << empty;
        QTest::newRow("random ds2")
            << QStringLiteral("memo.ds2") << QByteArray(4096, '\x42') << not_audio;
        QTest::newRow("ds2") << QStringLiteral("pro.ds2") << ds2_bytes << ds2;
        QTest::newRow("ds2 named dss") << QStringLiteral("pro.dss") << ds2_bytes << ds2;
        QTest::newRow("ds2 named wav") << QStringLiteral("pro.wav") << ds2_bytes << ds2;
        // A listed format whose content FFmpeg cannot read still says so.
        QTest::newRow("random wma") << QStringLiteral("message.wma") << text << not_audio;
        QTest::newRow("random amr")
            << QStringLiteral("appel.amr") << QByteArray(4096, '\x42') << not_audio;
    }
    void failures() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QString file = path(QStringLiteral("gone.wav"));
        if (!name.isEmpty()) {
            file = path(name);
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(bytes);
        }
        QSignalSpy failed(_engine.get(), &PlaybackEngine::failed);
        _engine->load(file);
        QVERIFY(failed.wait(WAIT));
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<PlaybackFailure>().text(), text);
        _engine->play();
        QCOMPARE(_engine->state(), PlaybackEngine::State::Stopped);
        QCOMPARE(_out->take(100), 0);
    }

    // A click at 90 % of a file whose header's byte rate is wrong (ADPCM WAV as FFmpeg writes
    // it) plays the last tenth, and a chained Ogg plays on into its second link after a seek.
    void seek_plays_the_rest_of_the_file_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("encode");
        QTest::addColumn<bool>("chained");
        QTest::newRow("MS ADPCM") << QStringLiteral("seek-ms.wav")
                                  << QStringList{"-c:a", "adpcm_ms"} << false;
        QTest::newRow("IMA ADPCM")
            << QStringLiteral("seek-ima.wav") << QStringList{"-c:a", "adpcm_ima_wav"} << false;
        QTest::newRow("chained Opus")
            << QStringLiteral("seek-chained.opus") << QStringList{"-c:a", "libopus"} << true;
        QTest::newRow("chained Vorbis")
            << QStringLiteral("seek-chained.ogg") << QStringList{"-c:a", "libvorbis"} << true;
    }
    void seek_plays_the_rest_of_the_file() {
        QFETCH(QString, name);
        QFETCH(QStringList, encode);
        QFETCH(bool, chained);
        if (!test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes these files");
        const QString source = path(QStringLiteral("sweep-20.wav"));
        if (!QFile::exists(source))
            QVERIFY(
                test::write_audio(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 44100 * 20,
                                  [](std::int64_t f, int c) { return test::voice(f, c, 44100); }));
        const QString file = path(name);
        if (chained) {
            // Two halves of 10 s, the second at another rate.
            const QString one = path(QStringLiteral("link-one.ogg"));
            const QString two = path(QStringLiteral("link-two.ogg"));
            QVERIFY(test::run_ffmpeg(QStringList{"-t", "10", "-i", source} + encode +
                                     QStringList{one}));
            QVERIFY(test::run_ffmpeg(QStringList{"-ss", "10", "-i", source, "-ar", "16000"} +
                                     encode + QStringList{two}));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            for (const QString& part : {one, two}) {
                QFile in(part);
                QVERIFY(in.open(QIODevice::ReadOnly));
                out.write(in.readAll());
            }
        } else {
            QVERIFY(test::run_ffmpeg(QStringList{"-i", source} + encode + QStringList{file}));
        }
        load(file);
        QTRY_VERIFY_WITH_TIMEOUT(std::abs(_engine->duration() - 20000) < 100, WAIT);
        for (const qint64 at : {qint64(18000), qint64(5000), qint64(12000)}) {
            _engine->seek(at);
            QCOMPARE(_engine->position(), at);
            _out->clear();
            const double heard =
                static_cast<double>(play_through(*_engine, *_out, RATE * 30)) / RATE;
            QVERIFY2(_engine->reached_end(), qPrintable(QString::number(heard)));
            const double rest = static_cast<double>(_engine->duration() - at) / 1000.0;
            QVERIFY2(std::abs(heard - rest) < 0.15,
                     qPrintable(QStringLiteral("from %1 ms: %2 s heard, %3 s left")
                                    .arg(at)
                                    .arg(heard)
                                    .arg(rest)));
            QVERIFY(peak(_out->frames(), 0) > 0.05F);
        }
    }

    // A phone's M4A or 3GP whose recording stopped before the index was written at its end
    // is told as an incomplete recording.
    void recording_cut_before_its_index_says_so_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("m4a") << QStringLiteral("appel.m4a");
        QTest::newRow("3gp") << QStringLiteral("appel.3gp");
    }
    void recording_cut_before_its_index_says_so() {
        QFETCH(QString, name);
        if (!test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes this file");
        const QString file = path(name);
        // The index at the end, as a phone writes it.
        QVERIFY(test::run_ffmpeg({"-i", path("tone.wav"), "-c:a", "aac", file}));
        QFile out(file);
        QVERIFY(out.resize(out.size() * 2 / 3));
        QSignalSpy failed(_engine.get(), &PlaybackEngine::failed);
        _engine->load(file);
        QVERIFY(failed.wait(WAIT));
        const PlaybackFailure failure = failed.at(0).at(0).value<PlaybackFailure>();
        QCOMPARE(failure.text(), QStringLiteral("Lecture impossible : l'enregistrement est "
                                                "incomplet, il a été interrompu avant sa fin. "
                                                "Demandez à son auteur de vous le renvoyer."));
        QVERIFY(!failure.detail.isEmpty());
    }

    // A cut file plays up to its cut and says so when it gets there.
    void cut_file_says_so_at_the_cut() {
        QFile in(path("ramp.wav"));
        QVERIFY(in.open(QIODevice::ReadOnly));
        const QByteArray whole = in.readAll();
        const QString file = path("cut.wav");
        QFile out(file);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // Two and a half of its four seconds.
        out.write(whole.left(whole.size() * 5 / 8));
        // The bytes must be on disk before the engine opens the file.
        out.close();
        QSignalSpy failed(_engine.get(), &PlaybackEngine::failed);
        load(file);
        _engine->seek(1000);
        _engine->play();
        // From 1 s this plays to 2 s, half a second short of the cut. Even if the engine has read
        // further ahead, it must not report the failure yet.
        QVERIFY(take(*_engine, *_out, RATE));
        if (!failed.isEmpty())
            qWarning() << failed.at(0).at(0).value<PlaybackFailure>().text()
                       << failed.at(0).at(0).value<PlaybackFailure>().detail;
        QCOMPARE(failed.count(), 0);
        // Plays the remaining half second. The failure then comes once, and its text gives the 2.5
        // s as whole seconds, 00:02.
        play_through(*_engine, *_out, RATE * 10);
        QCOMPARE(failed.count(), 1);
        const PlaybackFailure failure = failed.at(0).at(0).value<PlaybackFailure>();
        QCOMPARE(failure.kind, PlaybackFailure::Kind::Cut);
        QCOMPARE(failure.text(),
                 QStringLiteral("Lecture impossible : le fichier est incomplet (coupé à 00:02)."));
        QVERIFY(!failure.detail.isEmpty());
    }

    void no_output_says_so() {
        // Loading must still succeed without an output: the load helper requires ready, and the
        // failure belongs to play.
        _out->set_unavailable(true);
        QSignalSpy failed(_engine.get(), &PlaybackEngine::failed);
        load(path("tone.wav"));
        _engine->play();
        // No event loop runs between play and this check, so the failure must have been emitted by
        // the time play returns.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).value<PlaybackFailure>().text(),
                 QStringLiteral("Lecture impossible : aucune sortie audio disponible."));
        QCOMPARE(_engine->state(), PlaybackEngine::State::Stopped);
    }
};

// Creates a QCoreApplication, which provides the event loop the spies wait in without needing a
// display.
QTEST_GUILESS_MAIN(TestPlaybackEngine)
#include "tst_playback_engine.moc"
