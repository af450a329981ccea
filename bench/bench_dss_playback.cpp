// An hour of DSS through the player panel, streamed by the engine: the time from the pick
// (load and play) to the first sound on a PulseAudio null sink of the benchmark's own
// (target: under 200 ms), and the resident memory the panel adds from the load until it
// has played a few seconds from the middle (target: under 20 MB). Then the time an exact
// seek takes in each file, to the first samples decoded at its target: the first seeks
// beyond what was read count frames forward, later ones start from a mark near the target.
//
//   bench_dss_playback [CACHE_FOLDER]     (default /tmp/orvalis-bench-dss-playback)

#include "playback/core/stream_decoder.h"
#include "playback/ui/player_panel.h"
#include "support/audio_fixtures.h"
#include "support/monitor_recorder.h"
#include "support/peak_memory.h"
#include "support/sound_server.h"
#include "support/test_audio.h"

#include <QProcess>
#include <memory>
#include <sndfile.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Seeks to spots all over the file, back and forth, each timed to its first samples.
void seek_figures(const QString& path, const char* kind) {
    StreamDecoder decoder;
    QElapsedTimer opening;
    opening.start();
    if (decoder.open(path)) {
        std::printf("  %s: cannot open\n", kind);
        return;
    }
    {
        std::vector<float> first[2];
        decoder.read(first);
    }
    std::printf("  %s: opened and first samples decoded in %.1f ms\n", kind,
                static_cast<double>(opening.nsecsElapsed()) / 1e6);
    std::vector<double> times;
    bool exact = true;
    std::vector<float> planes[2];
    for (const double minute : {30.0, 5.0, 59.0, 1.0, 45.5, 12.25, 58.0, 0.1, 33.3, 20.0}) {
        const auto target = static_cast<std::int64_t>(minute * 60.0 * decoder.rate());
        QElapsedTimer clock;
        clock.start();
        decoder.seek(target);
        exact = exact && decoder.next_sample() == target;
        planes[0].clear();
        planes[1].clear();
        const int got = decoder.read(planes);
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        exact = exact && got > 0;
    }
    std::sort(times.begin(), times.end());
    std::printf("  %s: seek to the first samples at the target: median %.1f ms, longest %.1f ms "
                "(%zu seeks%s)\n",
                kind, times[times.size() / 2], times.back(), times.size(),
                exact ? "" : ", some missed their target");
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    SoundServer server;
    if (!start_or_say(server))
        return 1;
    MonitorRecorder monitor;
    if (!monitor.start(server))
        return 1;
    const QStringList args = QCoreApplication::arguments();
    const QString cache =
        args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-dss-playback");
    QDir().mkpath(cache);
    // A fresh daemon takes a second or two to start its first stream, which a typist's
    // long-running server does not: one short sound through it first.
    const QString warm = cache + QStringLiteral("/warm-up.wav");
    if (!write_audio(warm, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 48000, 48000,
                     [](std::int64_t, int) { return 0.0; }))
        return 1;
    std::unique_ptr<QProcess> warm_up(server.tool(QStringLiteral("paplay"), {warm}));
    warm_up->waitForFinished(10000);
    {
        // The libraries the player loads at its first file (FFmpeg, the time-stretcher, the
        // sound server's), told apart from what a file costs.
        PlayerPanel panel;
        const Measure m = measure([&] {
            panel.controller()->load_file(warm);
            panel.controller()->toggle_play();
            QTest::qWait(500);
        });
        std::printf("first file of a session (libraries loaded, output opened): %.1f MB added\n",
                    static_cast<double>(m.added_kb) / 1024.0);
    }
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
        panel.controller()->engine()->set_volume(1.0);
        QTest::qWait(300);

        double first_sound = -1.0;
        const Measure m = measure([&] {
            const double t0 = MonitorRecorder::now_ms();
            panel.controller()->load_file(path);
            panel.controller()->toggle_play();
            QElapsedTimer clock;
            clock.start();
            while (first_sound < 0.0 && clock.elapsed() < 10000) {
                QTest::qWait(20);
                const double at = monitor.first_loud(t0, 0.01F, t0 + 10000);
                if (at >= 0.0)
                    first_sound = at - t0;
            }
            panel.controller()->engine()->seek(1800 * 1000);
            QTest::qWait(3000);
        });
        const qint64 position = panel.controller()->engine()->position();
        std::printf("1 h DSS (%s, %lld bytes, %lld ms long): first sound %.0f ms after the pick, "
                    "at %.1f s 3 s after a seek to 1800 s\n",
                    codec == 0 ? "SP" : "LP", static_cast<long long>(QFileInfo(path).size()),
                    static_cast<long long>(panel.controller()->engine()->duration()), first_sound,
                    position / 1000.0);
        std::printf("  memory added while it loads and plays: %.1f MB (target under 20 MB)\n",
                    static_cast<double>(m.added_kb) / 1024.0);
        panel.controller()->stop_playback();
        seek_figures(path, codec == 0 ? "SP" : "LP");
        if (!(position > 1800 * 1000 && m.added_kb < 20 * 1024 && first_sound >= 0.0 &&
              first_sound < 200.0))
            status = 1;
    }
    return status;
}
