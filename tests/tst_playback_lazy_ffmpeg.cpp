// FFmpeg's libraries are loaded at the first file that needs them, not with the player: a
// player made and ended (as at every start and close of the window) leaves them unloaded.
#include "playback/core/ffmpeg_library.h"
#include "playback/core/playback_engine.h"
#include "playback/core/recording_output.h"

#include <QTest>

#include <memory>

using namespace orvalis;

class TestPlaybackLazyFfmpeg : public QObject {
    Q_OBJECT

private slots:
    void a_player_without_a_lossy_file_does_not_load_ffmpeg() {
        QVERIFY(!FfmpegLibrary::is_loaded());
        {
            PlaybackEngine engine(std::make_unique<RecordingOutput>());
            engine.set_rate(1.5);
            QTest::qWait(50);
        }
        QVERIFY(!FfmpegLibrary::is_loaded());
    }
};

QTEST_GUILESS_MAIN(TestPlaybackLazyFfmpeg)
#include "tst_playback_lazy_ffmpeg.moc"
