// How far the position the panel shows trails what is heard after Space.
//
// First, the first play of a process (each round a process and a PulseAudio daemon of its
// own, with its null sink left idle): the panel shown, a file picked, Space 2.5 s later, the
// sink's monitor recorded with time stamps from 1 s before; or Space right after another
// program's short sound ended. When the sound is heard after Space, and how far the position
// told is from what is heard, sampled every 5 ms for 2 s.
//
// Then resumes with the machine busy: a 20-minute file played for a while, paused for some
// seconds, played again, while threads of this process keep every core busy. The position
// told by the engine is sampled every 5 ms for 2 s after each resume and compared with the
// place a listener hears (where it was paused, plus the time since the resume less the
// output's latency); the label's text is checked too. Target: the position within 100 ms
// of what is heard, the label within a second of it.
//
//   bench_position_lag [BUSY_THREADS] [FIRST_PLAY_ROUNDS]    (default: as many as cores; 5)

#include "playback/core/playback_engine.h"
#include "playback/ui/player_panel.h"
#include "support/monitor_recorder.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include "base/clock_text.h"

#include <sndfile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// One first play, in a process of its own: prints "onset told_minus_heard_at_500 behind
// ahead" in ms (onset -1 when nothing was heard within 2 s).
int first_play(bool after_other_sound) {
    SoundServer server;
    if (!start_or_say(server))
        return 1;
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tone.wav"));
    const QString chime = dir.filePath(QStringLiteral("chime.wav"));
    if (!write_tone_wav(file, 60000, 48000) || !write_tone_wav(chime, 300))
        return 1;
    PlayerPanel panel;
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    // The engine is made after the first paint, as in the program.
    QElapsedTimer wait;
    wait.start();
    while (!panel.controller()->has_engine() && wait.elapsed() < 10000)
        QTest::qWait(10);
    MonitorRecorder monitor;
    if (after_other_sound) {
        std::unique_ptr<QProcess> other(server.tool(QStringLiteral("paplay"), {chime}));
        other->waitForFinished(10000);
        if (!monitor.start(server))
            return 1;
    }
    panel.controller()->load_file(file);
    wait.start();
    while (!panel.controller()->engine()->is_ready() && wait.elapsed() < 10000)
        QTest::qWait(10);
    if (!after_other_sound) {
        QTest::qWait(1500);
        if (!monitor.start(server))
            return 1;
        QTest::qWait(1000);
    }
    std::vector<std::pair<double, qint64>> told;
    const double t0 = MonitorRecorder::now_ms();
    panel.controller()->toggle_play();
    while (MonitorRecorder::now_ms() - t0 < 2000.0) {
        QTest::qWait(5);
        told.emplace_back(MonitorRecorder::now_ms(), panel.controller()->engine()->position());
    }
    QTest::qWait(300);
    const double onset = monitor.first_loud(t0, 0.05F, t0 + 2000.0);
    double at_500 = 0.0;
    double behind = 0.0;
    double ahead = 0.0;
    for (const auto& [at, position] : told) {
        const double heard = onset < 0.0 ? 0.0 : std::max(0.0, at - onset);
        const double diff = static_cast<double>(position) - heard;
        behind = std::min(behind, diff);
        ahead = std::max(ahead, diff);
        if (at - t0 <= 500.0)
            at_500 = diff;
    }
    std::printf("%.1f %.1f %.1f %.1f\n", onset < 0.0 ? -1.0 : onset - t0, at_500, behind, ahead);
    return 0;
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1.0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void first_plays(int rounds) {
    std::printf("First play of the process (%d rounds, each a new process and sound server; "
                "ms):\n",
                rounds);
    for (const bool after_other : {false, true}) {
        std::vector<double> onsets;
        std::vector<double> at_500;
        double behind = 0.0;
        double ahead = 0.0;
        int missed = 0;
        for (int r = 0; r < rounds; ++r) {
            QProcess child;
            child.start(QCoreApplication::applicationFilePath(),
                        {after_other ? QStringLiteral("--first-play-after-other")
                                     : QStringLiteral("--first-play")});
            child.waitForFinished(30000);
            const QList<QByteArray> f = child.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 4) {
                ++missed;
                continue;
            }
            const double onset = f[0].toDouble();
            if (onset < 0.0)
                ++missed;
            else
                onsets.push_back(onset);
            at_500.push_back(f[1].toDouble());
            behind = std::min(behind, f[2].toDouble());
            ahead = std::max(ahead, f[3].toDouble());
        }
        std::printf("  %-48s heard after %7.1f median, %7.1f worst (%d not heard in 2 s); "
                    "position told - heard at 500 ms %+7.1f median, over 2 s from %+7.1f to "
                    "%+6.1f\n",
                    after_other ? "Space right after another program's sound"
                                : "Space 2.5 s after the pick",
                    median(onsets),
                    onsets.empty() ? -1.0 : *std::max_element(onsets.begin(), onsets.end()), missed,
                    median(at_500), behind, ahead);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args[1].startsWith(QStringLiteral("--first-play")))
        return first_play(args[1] == QStringLiteral("--first-play-after-other"));
    first_plays(args.size() > 2 ? std::max(1, args[2].toInt()) : 5);
    SoundServer server;
    if (!start_or_say(server))
        return 1;
    const int busy = args.size() > 1
                         ? args[1].toInt()
                         : static_cast<int>(std::max(1U, std::thread::hardware_concurrency()));
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("long.wav"));
    if (!write_audio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050LL * 1200,
                     [](std::int64_t f, int) { return 0.3 * std::sin(f * 0.05); }))
        return 1;
    PlayerPanel panel;
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    panel.controller()->load_file(file);
    QElapsedTimer wait;
    wait.start();
    while (!panel.controller()->engine()->is_ready() && wait.elapsed() < 10000)
        QTest::qWait(10);
    // The first play opens the output: not what is measured.
    panel.controller()->toggle_play();
    QTest::qWait(1000);
    panel.controller()->toggle_play();

    std::atomic<bool> stop{false};
    std::vector<std::thread> load;
    for (int i = 0; i < busy; ++i)
        load.emplace_back([&stop] {
            volatile double x = 1.0;
            while (!stop.load(std::memory_order_relaxed))
                x = std::sqrt(x + 1.0);
        });
    std::printf("%d busy threads\n", busy);

    qint64 worst_position = 0;
    qint64 worst_label = 0;
    for (const int paused_ms : {500, 3000, 8000, 500, 3000}) {
        QTest::qWait(paused_ms);
        const qint64 from = panel.controller()->engine()->position();
        QElapsedTimer clock;
        clock.start();
        panel.controller()->toggle_play();
        qint64 lag_position = 0;
        qint64 lag_label = 0;
        while (clock.elapsed() < 2000) {
            QTest::qWait(5);
            const qint64 since = clock.elapsed();
            const qint64 latency = panel.controller()->engine()->output()
                                       ? panel.controller()->engine()->output()->delay_frames() *
                                             1000 / AudioOutput::RATE
                                       : 0;
            const qint64 heard = from + std::max<qint64>(0, since - latency);
            lag_position = std::max(lag_position, heard - panel.controller()->engine()->position());
            // The label shows whole seconds: it trails by up to one by design, and what is
            // heard is only known to the output's latency.
            const QString shown = position_label(panel)->text();
            if (shown != clock_text(heard / 1000) && shown != clock_text(heard / 1000 - 1) &&
                shown != clock_text((heard + 100) / 1000)) {
                lag_label = std::max(lag_label, heard - from);
                std::printf("  %lld ms after the resume: the label shows %s, the engine is at %lld "
                            "ms, heard %lld ms\n",
                            (long long)since, qPrintable(shown),
                            (long long)panel.controller()->engine()->position(), (long long)heard);
            }
        }
        panel.controller()->toggle_play();
        std::printf("paused %5d ms: the position trails what is heard by up to %4lld ms; the "
                    "label %s\n",
                    paused_ms, static_cast<long long>(lag_position),
                    lag_label > 0 ? "was behind by more than a second" : "kept up");
        worst_position = std::max(worst_position, lag_position);
        worst_label = std::max(worst_label, lag_label);
    }
    stop.store(true);
    for (std::thread& t : load)
        t.join();
    std::printf("worst: position %lld ms behind (target under 100 ms), label %s\n",
                static_cast<long long>(worst_position),
                worst_label > 0 ? "behind by more than a second"
                                : "never more than a second behind");
    return worst_position < 100 && worst_label == 0 ? 0 : 1;
}
