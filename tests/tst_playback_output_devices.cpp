// The audio outputs the settings dialog offers come from the sound server the program plays
// through: the sinks of a PulseAudio daemon, by name and description, and none (at once)
// when no server answers.
#include "playback/ui/output_devices.h"
#include "support/sound_server.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace orvalis;

// Asks OutputDevices::list() for the outputs in two situations: with the test daemon running,
// where its null sink must be found by id, and with PULSE_SERVER pointing at a socket path where
// nothing listens, where the list must come back empty within the time limit. Without
// ORVALIS_HAVE_PULSE both tests skip.
class TestPlaybackOutputDevices : public QObject {
    Q_OBJECT

private slots:
    void lists_the_sinks_of_the_server() {
#ifndef ORVALIS_HAVE_PULSE
        QSKIP("the outputs come from Qt Multimedia here");
#endif
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
        const std::vector<OutputDevice> devices = OutputDevices::list();
        const auto null_sink =
            std::find_if(devices.begin(), devices.end(), [](const OutputDevice& device) {
                return device.id == test::SoundServer::sink().toUtf8();
            });
        QVERIFY2(null_sink != devices.end(), "the daemon's null sink is not listed");
        QVERIFY(!null_sink->description.isEmpty());
    }

    void no_server_gives_no_outputs_at_once() {
#ifndef ORVALIS_HAVE_PULSE
        QSKIP("the outputs come from Qt Multimedia here");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Null means the variable was not set at all, which the restore below tells apart from set
        // but empty.
        const QByteArray saved = qgetenv("PULSE_SERVER");
        qputenv("PULSE_SERVER", "unix:" + dir.filePath(QStringLiteral("none")).toUtf8());
        QElapsedTimer clock;
        clock.start();
        const std::vector<OutputDevice> devices = OutputDevices::list();
        // Read before the environment is put back. The restore in turn comes before the checks,
        // because a failed QVERIFY returns at once and would leave the dead address to later
        // tests.
        const qint64 took = clock.elapsed();
        if (saved.isNull())
            qunsetenv("PULSE_SERVER");
        else
            qputenv("PULSE_SERVER", saved);
        QVERIFY(devices.empty());
        QVERIFY2(took < OutputDevices::TIMEOUT_MS, qPrintable(QString::number(took)));
    }
};

QTEST_MAIN(TestPlaybackOutputDevices)
#include "tst_playback_output_devices.moc"
