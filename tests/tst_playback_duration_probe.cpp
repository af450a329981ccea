// A dictation's length from its header or container, in every format read.

#include "playback/core/duration_probe.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QTemporaryDir>
#include <QtTest>

using namespace orvalis;
using namespace orvalis::test;

// Checks the length DurationProbe gives for a recording in each supported kind of format. Each
// test writes a file of known length into a temporary directory, asks DurationProbe::seconds for
// it and compares. PCM, DSS and DS2 must match exactly, lossy files within a tenth of a second,
// and a file with no usable length must give nothing rather than 0.
class TestDurationProbe : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString& name) const { return _dir->filePath(name); }

private slots:
    void init() {
        // Qt Test calls init before each data row too, so every row has an empty directory; the
        // one before is deleted as its pointer is replaced.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void pcm_from_the_frame_count_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("WAV") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QTest::newRow("FLAC") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16);
        QTest::newRow("AIFF") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_24);
    }
    void pcm_from_the_frame_count() {
        QFETCH(int, format);
        // The same name serves all three formats, so its extension does not tell them apart.
        const QString file = path(QStringLiteral("a.audio"));
        QVERIFY(write_audio(file, format, 2, 8000, 8000 * 7 + 4000,
                            [](std::int64_t f, int c) { return voice(f, c, 8000); }));
        // 8000 * 7 + 4000 = 60000 frames at 8000 a second are 7.5 s, which a double holds exactly,
        // so no tolerance is needed.
        QCOMPARE(DurationProbe::seconds(file), std::optional<double>(7.5));
    }

    void lossy_from_the_container_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec");
        // The codec goes through the table as an int, which needs no metatype of its own, and is
        // cast back before writing.
        QTest::newRow("MP3") << QStringLiteral("a.mp3") << int(Lossy::Mp3);
        QTest::newRow("Vorbis") << QStringLiteral("a.ogg") << int(Lossy::Vorbis);
        QTest::newRow("Opus") << QStringLiteral("a.opus") << int(Lossy::Opus);
        QTest::newRow("AAC") << QStringLiteral("a.m4a") << int(Lossy::Aac);
    }
    void lossy_from_the_container() {
        QFETCH(QString, name);
        QFETCH(int, codec);
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool is not installed");
        const QString file = path(name);
        QVERIFY(write_lossy(file, static_cast<Lossy>(codec), 12));
        const auto seconds = DurationProbe::seconds(file);
        QVERIFY(seconds);
        // Encoder delay and padding, at most a few frames.
        QVERIFY2(std::abs(*seconds - 12.0) < 0.1, qPrintable(QString::number(*seconds)));
    }

    void dss_and_ds2_from_the_header() {
        DssFixture dss;
        dss.seconds = 20;
        dss.length_ms = -1; // the audio's own, to the millisecond
        QVERIFY(write_dss(path(QStringLiteral("a.dss")), dss));
        // The division by the rate is done in integers and cuts to whole milliseconds, the
        // header's precision; only then does it become seconds.
        const double audio =
            double(dss_frames(dss) * dss_frame_samples(0) * 1000 / dss_rate(0)) / 1000;
        QCOMPARE(DurationProbe::seconds(path(QStringLiteral("a.dss"))),
                 std::optional<double>(audio));

        DssFixture ds2;
        ds2.ds2 = true;
        ds2.version = 6;
        // Ten minutes and five seconds, hence the 605 below.
        ds2.length = "001005";
        QVERIFY(write_dss(path(QStringLiteral("a.ds2")), ds2));
        QCOMPARE(DurationProbe::seconds(path(QStringLiteral("a.ds2"))),
                 std::optional<double>(605.0));
    }

    void nothing_usable_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("text") << QByteArray("une note, pas une dictée\n");
        // The magic is right, but the x's that fill the rest are no digits, so the length field
        // cannot be read and nothing else stands in for it.
        QTest::newRow("DS2 without a length") << (QByteArray("\x06"
                                                             "ds2",
                                                             4) +
                                                  QByteArray(100, 'x'));
    }
    void nothing_usable() {
        QFETCH(QByteArray, bytes);
        const QString file = path(QStringLiteral("odd.wav"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Closing writes out what QFile still buffers; the probe opens the file by its path and
        // would otherwise find it incomplete.
        f.close();
        QVERIFY(!DurationProbe::seconds(file));
        QVERIFY(!DurationProbe::seconds(path(QStringLiteral("missing.mp3"))));
    }
};

QTEST_GUILESS_MAIN(TestDurationProbe)
#include "tst_playback_duration_probe.moc"
