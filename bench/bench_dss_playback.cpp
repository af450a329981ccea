// An hour of DSS through the player panel: the time until it plays (decode to a WAV image
// in memory), and the resident memory the panel adds from the load until it has played a
// few seconds from the middle (target: under 100 MB).
//
//   bench_dss_playback [CACHE_FOLDER]     (default /tmp/orvalis-bench-dss-playback)

#include "playback/player_panel.h"
#include "support/audio_fixtures.h"
#include "support/peak_memory.h"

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
    const QStringList args = QCoreApplication::arguments();
    const QString cache =
        args.size() > 1 ? args[1] : QStringLiteral("/tmp/orvalis-bench-dss-playback");
    QDir().mkpath(cache);
    const QString path = cache + QStringLiteral("/hour.dss");
    DssFixture hour;
    hour.seconds = 3600.0;
    if (!QFileInfo::exists(path) && !write_dss(path, hour)) {
        std::printf("cannot make %s\n", qPrintable(path));
        return 1;
    }
    PlayerPanel panel;
    panel.show();
    if (!QTest::qWaitForWindowExposed(&panel))
        return 1;
    panel.media_player(); // the back end's own memory is not the file's
    QTest::qWait(200);

    double ready_ms = 0.0;
    const Measure m = measure([&] {
        QElapsedTimer clock;
        clock.start();
        panel.load_file(path);
        panel.toggle_play();
        while (panel.media_player()->position() <= 0 && clock.elapsed() < 60000)
            QTest::qWait(5);
        ready_ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        panel.media_player()->setPosition(1800 * 1000);
        QTest::qWait(3000);
    });
    const qint64 position = panel.media_player()->position();
    std::printf("1 h DSS (SP, %lld bytes): playing after %.0f ms, at %.1f s after the seek\n",
                static_cast<long long>(QFileInfo(path).size()), ready_ms, position / 1000.0);
    std::printf("memory added while it loads and plays: %.1f MB (target under 100 MB)\n",
                static_cast<double>(m.added_kb) / 1024.0);
    return position > 1800 * 1000 && m.added_kb < 100 * 1024 ? 0 : 1;
}
