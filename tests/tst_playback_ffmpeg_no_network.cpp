// A dictation file is one local file: a playlist, a concatenation script or a streaming
// manifest dropped into a shared folder under any name the listing takes makes no reader
// reach the address it names, neither the lengths, the duration worker, the waveform nor
// the player.
#include "dictation/core/folder_listing.h"
#include "playback/core/duration_worker.h"
#include "playback/core/ffmpeg_waveform.h"
#include "playback/core/media_length.h"
#include "playback/core/playback_engine.h"
#include "playback/core/recording_output.h"
#include "playback/core/waveform_decoder.h"

#include <QFile>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

using namespace orvalis;

namespace {

// A server on 127.0.0.1 that counts the connections it gets and closes each at once, on
// a thread of its own so that a reader blocked in a connection on the test's thread is
// answered.
class Beacon : public QThread {
public:
    Beacon() {
        start();
        _ready.acquire();
    }
    ~Beacon() override {
        quit();
        wait();
    }
    quint16 port() const { return _port; }
    // Connections so far, those still waiting in the queue included.
    int connections() {
        // Atomic: the sanitizer cannot see the order a blocking queued call gives.
        std::atomic<int> count{0};
        QMetaObject::invokeMethod(
            _server,
            [this, &count] {
                take_waiting();
                count = _count;
            },
            Qt::BlockingQueuedConnection);
        return count;
    }

protected:
    void run() override {
        QTcpServer server;
        _server = &server;
        QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { take_waiting(); });
        server.listen(QHostAddress::LocalHost, 0);
        _port = server.serverPort();
        _ready.release();
        exec();
        _server = nullptr;
    }

private:
    void take_waiting() {
        while (_server->hasPendingConnections() || _server->waitForNewConnection(0)) {
            QTcpSocket* socket = _server->nextPendingConnection();
            if (socket == nullptr)
                break;
            ++_count;
            socket->abort();
            socket->deleteLater();
        }
    }

    QTcpServer* _server = nullptr;
    std::atomic<quint16> _port{0};
    int _count = 0;
    QSemaphore _ready;
};

} // namespace

class TestFfmpegNoNetwork : public QObject {
    Q_OBJECT

    QTemporaryDir _dir;
    std::unique_ptr<Beacon> _beacon;

    QString address(const char* rest) const {
        return QStringLiteral("http://127.0.0.1:%1/%2")
            .arg(_beacon->port())
            .arg(QLatin1String(rest));
    }

private slots:
    void initTestCase() {
        QVERIFY(_dir.isValid());
        _beacon = std::make_unique<Beacon>();
        QVERIFY(_beacon->port() != 0);
    }
    void cleanupTestCase() { _beacon.reset(); }

    void nothing_reaches_the_network_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        const QByteArray media = address("beacon.ts").toUtf8();
        const QByteArray list = address("live.m3u8").toUtf8();
        const QByteArray base = address("").toUtf8();
        const QList<std::pair<const char*, QByteArray>> kinds = {
            {"playlist", "#EXTM3U\n#EXTINF:10,\n" + media + "\n"},
            {"full playlist", "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n"
                              "#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:10,\n" +
                                  media + "\n#EXT-X-ENDLIST\n"},
            {"master playlist", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=64000\n" + list + "\n"},
            {"concatenation", "ffconcat version 1.0\nfile '" + media + "'\nduration 10\n"},
            {"manifest",
             "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
             "profiles=\"urn:mpeg:dash:profile:isoff-live:2011\" type=\"static\" "
             "mediaPresentationDuration=\"PT10S\" minBufferTime=\"PT1S\">\n<BaseURL>" +
                 base +
                 "</BaseURL>\n<Period>\n<AdaptationSet mimeType=\"audio/mp4\">\n"
                 "<Representation id=\"a\" bandwidth=\"64000\" codecs=\"mp4a.40.2\" "
                 "audioSamplingRate=\"44100\">\n<SegmentTemplate media=\"beacon-$Number$.m4s\" "
                 "initialization=\"beacon-init.mp4\" duration=\"10\" timescale=\"1\"/>\n"
                 "</Representation>\n</AdaptationSet>\n</Period>\n</MPD>\n"},
        };
        for (const auto& [kind, content] : kinds) {
            for (const QString& extension : AUDIO_EXTENSIONS()) {
                const QString name = QStringLiteral("dictee%1").arg(extension);
                QTest::addRow("%s as %s", kind, qPrintable(name)) << name << content;
            }
        }
    }
    void nothing_reaches_the_network() {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QTemporaryDir folder(_dir.filePath(QStringLiteral("XXXXXX")));
        const QString file = folder.filePath(name);
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(content);
        }
        const int before = _beacon->connections();

        // The lengths: the header's, the measured one, and the worker that gives both.
        MediaLength::seconds(file);
        MediaLength::measure(file);
        DurationWorker worker;
        QSignalSpy done(&worker, &DurationWorker::done);
        worker.measure({file});
        QVERIFY(done.wait(30000));
        // The waveform, both ways FFmpeg reads it.
        WaveformDecoder::decode(file);
        FfmpegWaveform::straight(file);
        FfmpegWaveform::parallel(file, 2);
        // The player: the load, and a play if it opened.
        {
            auto output = std::make_unique<RecordingOutput>();
            RecordingOutput* out = output.get();
            PlaybackEngine engine(std::move(output));
            QSignalSpy ready(&engine, &PlaybackEngine::ready);
            QSignalSpy failed(&engine, &PlaybackEngine::failed);
            engine.load(file);
            QTRY_VERIFY_WITH_TIMEOUT(!ready.isEmpty() || !failed.isEmpty(), 30000);
            if (!ready.isEmpty()) {
                engine.play();
                out->take(4096);
            }
        }
        QCOMPARE(_beacon->connections() - before, 0);
    }
};

QTEST_GUILESS_MAIN(TestFfmpegNoNetwork)
#include "tst_playback_ffmpeg_no_network.moc"
