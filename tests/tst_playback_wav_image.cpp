// DSS dictations decoded into a WAV the player can read: a valid RIFF file of the right
// length, in memory or in a file.

#include "playback/wav_image.h"
#include "support/audio_fixtures.h"

#include <sndfile.h>

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// What libsndfile made of a file; the fields of info describe a real sound only when ok is true,
// so test ok first.
struct Opened {
    SF_INFO info{};
    bool ok = false;
};

// Opens the bytes with libsndfile through a file, as another reader would.
Opened open_with_sndfile(const QString& path) {
    // info has to be zeroed before a read: sf_open expects a format of 0 there and fills in the
    // rest from the header.
    Opened o;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &o.info);
    o.ok = file != nullptr;
    if (file != nullptr)
        sf_close(file);
    return o;
}

} // namespace

class TestWavImage : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString& name) const { return _dir->filePath(name); }

private slots:
    void init() {
        // Each test gets a folder of its own; assigning the new pointer destroys the old
        // QTemporaryDir, and its files with it, so fixed names such as memo.dss never meet
        // leftovers.
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void dss_becomes_a_wav_data() {
        QTest::addColumn<int>("codec");
        QTest::newRow("standard play") << 0;
        QTest::newRow("long play") << 2;
    }
    void dss_becomes_a_wav() {
        QFETCH(int, codec);
        DssFixture dss;
        dss.codec = codec;
        dss.seconds = 30;
        const QString source = path(QStringLiteral("memo.dss"));
        QVERIFY(write_dss(source, dss));
        const auto image = WavImage::decode(source);
        QVERIFY(image);
        QVERIFY(image->startsWith("RIFF"));
        const QString wav = path(QStringLiteral("memo.wav"));
        QFile out(wav);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(*image);
        // The close flushes QFile's buffer; libsndfile opens the file by its path and would
        // otherwise see a cut one.
        out.close();
        const Opened o = open_with_sndfile(wav);
        QVERIFY(o.ok);
        QCOMPARE(o.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        QCOMPARE(o.info.channels, 1);
        QCOMPARE(o.info.samplerate, dss_rate(codec));
        // Every frame written, and at most the frames the last block's padding holds.
        const std::int64_t frames = dss_frames(dss) * dss_frame_samples(codec);
        QVERIFY2(o.info.frames >= frames && o.info.frames < frames + 13 * dss_frame_samples(codec),
                 qPrintable(QStringLiteral("%1 for %2").arg(o.info.frames).arg(frames)));
        // A plain PCM header takes 44 bytes (12 for RIFF, 24 for fmt, 8 for the head of data),
        // then each mono 16-bit frame takes 2.
        QCOMPARE(image->size(), 44 + o.info.frames * 2);
    }

    void written_to_a_file_as_in_memory() {
        const QString source = path(QStringLiteral("memo.dss"));
        QVERIFY(write_dss(source, DssFixture{}));
        QFile cache(path(QStringLiteral("cache.wav")));
        QVERIFY(cache.open(QIODevice::ReadWrite));
        QVERIFY(WavImage::write(source, cache));
        cache.close();
        // Opened afresh so that readAll starts at byte 0, and not where the writing left the
        // position.
        QVERIFY(cache.open(QIODevice::ReadOnly));
        QCOMPARE(cache.readAll(), *WavImage::decode(source));
    }

    void failures_give_no_image() {
        QFile text(path(QStringLiteral("text.dss")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        // The name ends in .dss but the bytes do not follow, so the refusal has to come from the
        // content.
        text.write("pas une dictée");
        text.close();
        QVERIFY(!WavImage::decode(text.fileName()));
        DssFixture ds2;
        ds2.ds2 = true;
        QVERIFY(write_dss(path(QStringLiteral("a.ds2")), ds2));
        QVERIFY(!WavImage::decode(path(QStringLiteral("a.ds2"))));

        QVERIFY(write_dss(path(QStringLiteral("memo.dss")), DssFixture{}));
        std::atomic<bool> keep_going{false};
        DssFixture long_one;
        long_one.seconds = 120;
        QVERIFY(write_dss(path(QStringLiteral("long.dss")), long_one));
        // The flag is down before the decoding starts, so even a valid dictation must give no
        // image.
        QVERIFY(!WavImage::decode(path(QStringLiteral("long.dss")), &keep_going));
    }
};

// A guiless main runs on QCoreApplication and needs no display; the .moc include after it is there
// because the Q_OBJECT class is declared in a .cpp.
QTEST_GUILESS_MAIN(TestWavImage)
#include "tst_playback_wav_image.moc"
