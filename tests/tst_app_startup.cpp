// Start-up of the main window: it shows before the media back end starts, and what the
// user does before the back end exists reaches it.

#include "app/main_window.h"
#include "dictation/core/dictation_file.h"
#include "dictation/ui/dictation_table.h"
#include "playback/core/ffmpeg_library.h"
#include "playback/ui/player_panel.h"
#include "support/panel_parts.h"
#include "support/sound_server.h"
#include "support/test_audio.h"
#include "support/window_parts.h"

#include <QDir>
#include <QFile>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvalis;

namespace {
constexpr int WAIT = 15000;
} // namespace

class TestAppStartup : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _home;

private slots:
    void initTestCase() {
        // Played through a PulseAudio daemon of the test's own, on a null sink.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    }
    void init() {
        _home = std::make_unique<QTemporaryDir>();
        QVERIFY(_home->isValid());
        qputenv("HOME", _home->path().toUtf8());
    }
    void cleanup() { _home.reset(); }

    // FFmpeg and the codec libraries it pulls in are loaded when a file is first decoded,
    // not with the program. First here, before another case decodes anything.
    void ffmpeg_waits_for_its_first_use() {
        const auto ffmpeg_mapped = [] {
            QFile maps(QStringLiteral("/proc/self/maps"));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec");
        };
        if (!QFile::exists(QStringLiteral("/proc/self/maps")))
            QSKIP("no /proc/self/maps to tell the loaded libraries");
        {
            MainWindow window;
            window.show();
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            QVERIFY(!FfmpegLibrary::is_loaded());
            QVERIFY(!ffmpeg_mapped());
        }
        QVERIFY(FfmpegLibrary::load());
        QVERIFY(ffmpeg_mapped());
    }

    void back_end_starts_after_the_first_frame() {
        MainWindow window;
        QVERIFY(!test::player_controller(window)->has_engine());
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY_WITH_TIMEOUT(test::player_controller(window)->has_engine(), WAIT);
    }

    void choices_before_the_back_end_reach_it() {
        const QString folder = _home->filePath(QStringLiteral("dictées"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = QDir(folder).filePath(QStringLiteral("a.wav"));
        QVERIFY(test::write_tone_wav(file, 3000));
        MainWindow window;
        test::toolbar_volume(window)->setValue(40);
        test::player_controller(window)->speed_up();
        test::open_folder(window, folder);
        QVERIFY(!test::player_controller(window)->has_engine());
        test::dictation_table(window)->selectRow(0);
        QVERIFY(test::list_settled(window));
        PlaybackEngine* media = test::player_controller(window)->engine();
        QCOMPARE(media->source(), file);
        QTRY_COMPARE_WITH_TIMEOUT(media->duration(), qint64(3000), WAIT);
        QCOMPARE(test::player_controller(window)->engine()->volume(), 0.4);
        QCOMPARE(test::volume_slider(*test::player_panel(window))->value(), 40);
        QCOMPARE(media->rate(), 1.25);
    }
};

QTEST_MAIN(TestAppStartup)
#include "tst_app_startup.moc"
