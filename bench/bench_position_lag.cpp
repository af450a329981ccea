// How far the position the panel shows trails what is heard after Space, with the machine
// busy: a 20-minute file played for a while, paused for some seconds, played again, while
// threads of this process keep every core busy. The position told by the engine is sampled
// every 5 ms for 2 s after each resume and compared with the place a listener hears (where
// it was paused, plus the time since the resume less the output's latency); the label's
// text is checked too. Target: the position within 100 ms of what is heard, the label
// within a second of it.
//
//   bench_position_lag [BUSY_THREADS]    (default: as many as cores)

#include "playback/playback_engine.h"
#include "playback/player_panel.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include "base/clock_text.h"

#include <sndfile.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SoundServer server;
    if (!server.start()) {
        std::printf("no sound server: %s\n", qPrintable(server.error()));
        return 1;
    }
    const QStringList args = QCoreApplication::arguments();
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
    panel.load_file(file);
    QElapsedTimer wait;
    wait.start();
    while (!panel.engine()->is_ready() && wait.elapsed() < 10000)
        QTest::qWait(10);
    // The first play opens the output: not what is measured.
    panel.toggle_play();
    QTest::qWait(1000);
    panel.toggle_play();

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
        const qint64 from = panel.engine()->position();
        QElapsedTimer clock;
        clock.start();
        panel.toggle_play();
        qint64 lag_position = 0;
        qint64 lag_label = 0;
        while (clock.elapsed() < 2000) {
            QTest::qWait(5);
            const qint64 since = clock.elapsed();
            const qint64 latency =
                panel.engine()->output()
                    ? panel.engine()->output()->delay_frames() * 1000 / AudioOutput::RATE
                    : 0;
            const qint64 heard = from + std::max<qint64>(0, since - latency);
            lag_position = std::max(lag_position, heard - panel.engine()->position());
            // The label shows whole seconds: it trails by up to one by design, and what is
            // heard is only known to the output's latency.
            const QString shown = position_label(panel)->text();
            if (shown != clock_text(heard / 1000) && shown != clock_text(heard / 1000 - 1) &&
                shown != clock_text((heard + 100) / 1000)) {
                lag_label = std::max(lag_label, heard - from);
                std::printf("  %lld ms after the resume: the label shows %s, the engine is at %lld "
                            "ms, heard %lld ms\n",
                            (long long)since, qPrintable(shown),
                            (long long)panel.engine()->position(), (long long)heard);
            }
        }
        panel.toggle_play();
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
