// An hour of DSS through the player panel, streamed by the engine: the time from the pick
// (load and play) to the first sound on a PulseAudio null sink of the benchmark's own
// (target: under 200 ms), and the resident memory the panel adds from the load until it
// has played a few seconds from the middle (target: under 20 MB).
//
//   bench_dss_playback [CACHE_FOLDER]     (default /tmp/orvalis-bench-dss-playback)

#include "playback/player_panel.h"
#include "support/audio_fixtures.h"
#include "support/monitor_recorder.h"
#include "support/peak_memory.h"
#include "support/sound_server.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <cstdio>

using namespace orvalis;
using namespace orvalis::test;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SoundServer server;
    if (!server.start()) {
        std::printf("no sound server: %s\n", qPrintable(server.error()));
        return 1;
    }
    MonitorRecorder monitor;
    if (!monitor.start(server))
        return 1;
    const QStringList args = QCoreApplication::arguments();
    const QString cache =
        args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-dss-playback");
    QDir().mkpath(cache);
    int status = 0;
    for (const int codec : {0, 2}) {
        const QString path =
            cache + (codec == 0 ? QStringLiteral("/hour-sp.dss") : QStringLiteral("/hour-lp.dss"));
        DssFixture hour;
        hour.seconds = 3600.0;
        hour.codec = codec;
        if (!QFileInfo::exists(path) && !write_dss(path, hour)) {
            std::printf("cannot make %s\n", qPrintable(path));
            return 1;
        }
        PlayerPanel panel;
        panel.show();
        if (!QTest::qWaitForWindowExposed(&panel))
            return 1;
        // The output's own memory is not the file's: opened once before.
        panel.engine()->set_volume(1.0);
        QTest::qWait(300);

        double first_sound = -1.0;
        const Measure m = measure([&] {
            const double t0 = MonitorRecorder::now_ms();
            panel.load_file(path);
            panel.toggle_play();
            QElapsedTimer clock;
            clock.start();
            while (first_sound < 0.0 && clock.elapsed() < 10000) {
                QTest::qWait(20);
                const double at = monitor.first_loud(t0, 0.01F, t0 + 10000);
                if (at >= 0.0)
                    first_sound = at - t0;
            }
            panel.engine()->seek(1800 * 1000);
            QTest::qWait(3000);
        });
        const qint64 position = panel.engine()->position();
        std::printf("1 h DSS (%s, %lld bytes, %lld ms long): first sound %.0f ms after the pick, "
                    "at %.1f s 3 s after a seek to 1800 s\n",
                    codec == 0 ? "SP" : "LP", static_cast<long long>(QFileInfo(path).size()),
                    static_cast<long long>(panel.engine()->duration()), first_sound,
                    position / 1000.0);
        std::printf("  memory added while it loads and plays: %.1f MB (target under 20 MB)\n",
                    static_cast<double>(m.added_kb) / 1024.0);
        panel.stop_playback();
        if (!(position > 1800 * 1000 && m.added_kb < 20 * 1024 && first_sound >= 0.0 &&
              first_sound < 200.0))
            status = 1;
    }
    return status;
}
