// The length of a file where its header lies: a cut file, a VBR MP3 without a Xing header, a
// cut DSS, a chained Ogg, a FLAC claiming 2^36 − 1 samples. The measured length is the one
// given; headers that tell the truth are believed without reading the stream. FFmpeg says
// nothing on the terminal about the files it measures.
#include "playback/core/audio_decoder.h"
#include "playback/core/duration_probe.h"
#include "playback/core/media_length.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"
#include "support/test_files.h"

#include <sndfile.h>

extern "C" {
#include <libavutil/frame.h>
}

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstdlib>

using namespace orvalis;
using namespace orvalis::test;

namespace {

// Keeps the leading `fraction` of the bytes, rounded down, and leaves the header as it was, so it
// still tells of the whole file. The file need not be open for this.
bool cut(const QString& path, double fraction) {
    QFile file(path);
    return file.resize(static_cast<qint64>(static_cast<double>(file.size()) * fraction));
}

// Silence, then voice: a VBR encoder's first frames are far smaller than its average ones.
bool write_quiet_start_wav(const QString& path, int seconds, int rate) {
    // The first 4 seconds are silent, 64000 frames at 16 kHz. The frame count is widened before
    // multiplying, so it cannot overflow an int.
    return write_audio(
        path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, std::int64_t(rate) * seconds,
        [rate](std::int64_t f, int c) { return f < rate * 4 ? 0.0 : voice(f, c, rate); });
}

// Seconds the decoder gives from the whole file: what plays.
double decoded_seconds(const QString& path) {
    // A file that cannot be opened gives -1, which the check `truth > 0` in the test catches. One
    // packet may yield no frame or several, so the inner loop adds up whatever came out.
    AudioDecoder decoder;
    if (!decoder.open(path))
        return -1;
    std::int64_t samples = 0;
    while (decoder.next_packet(true)) {
        for (int f = 0; f < decoder.frame_count(); ++f)
            samples += decoder.frame(f).nb_samples;
    }
    // nb_samples counts per channel, so the quotient is in seconds for mono and stereo alike. One
    // rate serves for the whole sum, which is why the chained files get their lengths from their
    // sources instead.
    return static_cast<double>(samples) / decoder.sample_rate();
}

// The variable that makes this program measure one file and end, for the child run.
constexpr char MEASURE_ONLY[] = "ORVALIS_TEST_MEASURE_ONLY";

} // namespace

// make() builds a file and says how long it truly is; the tests hold MediaLength's header reading
// and its final answer against that. The last test starts this same program again as a child to
// watch its output.
class TestMediaLength : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    QString path(const QString& name) const { return _dir->filePath(name); }

    // Builds the named kind of lying file; returns its true length in seconds, or -1.
    double make(const QString& kind, const QString& file) {
        // Shared source for the kinds made with the ffmpeg tool, written only after the kinds that
        // do without it have returned.
        const QString wav = path(QStringLiteral("source.wav"));
        if (kind == "cut FLAC") {
            if (!write_audio(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 16000 * 12,
                             [](std::int64_t f, int c) { return voice(f, c, 16000); }))
                return -1;
            // Half the bytes are taken as half of the 12 seconds. That is only nearly so for a
            // compressed file, and the tolerance in the test takes up the difference.
            return cut(file, 0.5) ? 6.0 : -1;
        }
        if (kind == "FLAC claiming 2^36-1 samples") {
            if (!write_audio(file, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 16000, 16000 * 5,
                             [](std::int64_t f, int c) { return voice(f, c, 16000); }))
                return -1;
            // STREAMINFO's 36-bit sample count: the low 4 bits of byte 21, bytes 22 to 25.
            QByteArray bytes = read_file(file);
            // 8 is the "fLaC" mark plus the block header, 13 the offset inside STREAMINFO. The OR
            // leaves the high 4 bits alone, as they belong to the sample size. All 36 bits set
            // claim 68719476735 samples, nearly 50 days at 16 kHz.
            bytes[8 + 13] = static_cast<char>(bytes[8 + 13] | 0x0f);
            for (int i = 22; i <= 25; ++i)
                bytes[i] = static_cast<char>(0xff);
            return write_file(file, bytes) ? 5.0 : -1;
        }
        if (kind == "cut DSS") {
            DssFixture dss;
            dss.seconds = 20.0;
            if (!write_dss(file, dss))
                return -1;
            // 512-byte blocks after a 1024-byte header, about 12 frames of 264 samples each.
            QFile f(file);
            const qint64 blocks = (f.size() - 1024) / 512;
            // Dividing before multiplying keeps whole blocks: of 68 blocks, 34 stay. The header is
            // not touched and still gives the old length.
            if (!f.resize(1024 + blocks / 2 * 512))
                return -1;
            // A block has 506 bytes after its own 6-byte header, which at 41 bytes a frame is
            // 12.34 frames or about 0.296 seconds; 34 blocks make about 10.05 seconds.
            return double(blocks / 2) * (512 - 6) / 41.0 * 264.0 / 11025.0;
        }
        if (!write_quiet_start_wav(wav, 12, 16000))
            return -1;
        if (kind == "cut MP3") {
            // The cut falls at a byte and not at a frame, so the true length is taken from
            // decoding what is left.
            return run_ffmpeg({"-i", wav, "-c:a", "libmp3lame", "-b:a", "64k", file}) &&
                           cut(file, 0.5)
                       ? decoded_seconds(file)
                       : -1;
        }
        if (kind == "VBR MP3 without a Xing header") {
            // Without the Xing header no frame count is stored. An estimate from the small frames
            // of the silent start assumes too low a bit rate and comes out too long.
            return run_ffmpeg(
                       {"-i", wav, "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0", file})
                       ? 12.0
                       : -1;
        }
        if (kind == "cut M4A") {
            // faststart puts the index ahead of the audio, so it survives the cut and goes on
            // listing packets that are gone. With the index at the end, the cut file could not be
            // decoded at all.
            return run_ffmpeg({"-i", wav, "-c:a", "aac", "-movflags", "+faststart", file}) &&
                           cut(file, 0.5)
                       ? decoded_seconds(file)
                       : -1;
        }
        if (kind == "chained Ogg") {
            const QString first = path(QStringLiteral("first.ogg"));
            const QString second = path(QStringLiteral("second.ogg"));
            const QString short_wav = path(QStringLiteral("short.wav"));
            if (!write_audio(short_wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000, 16000 * 5,
                             [](std::int64_t f, int c) { return voice(f, c, 16000); }) ||
                !run_ffmpeg({"-i", wav, "-c:a", "libvorbis", first}) ||
                !run_ffmpeg({"-i", short_wav, "-c:a", "libvorbis", second}))
                return -1;
            // Ogg files may simply be joined end to end: 12 + 5 seconds. The last page counts only
            // the samples of its own link.
            return write_file(file, read_file(first) + read_file(second)) ? 17.0 : -1;
        }
        if (kind == "chained Ogg of two rates" || kind == "chained Opus") {
            // A link at 16 kHz then one at 44.1 kHz, each with time stamps from 0.
            const bool opus = kind == "chained Opus";
            const QString codec = opus ? QStringLiteral("libopus") : QStringLiteral("libvorbis");
            const QString first = path(QStringLiteral("first.ogg"));
            const QString second = path(QStringLiteral("second.ogg"));
            const QString high = path(QStringLiteral("high.wav"));
            if (!write_audio(high, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, 44100 * 18,
                             [](std::int64_t f, int c) { return voice(f, c, 44100); }) ||
                !run_ffmpeg({"-i", wav, "-c:a", codec, first}) ||
                !run_ffmpeg({"-i", high, "-c:a", codec, second}))
                return -1;
            // 12 + 18 seconds. The last Vorbis granule, 793800, is 18 seconds at its own 44.1 kHz
            // but 49.6 at the first link's 16 kHz, so neither reading gives 30. Opus counts at 48
            // kHz in both links.
            return write_file(file, read_file(first) + read_file(second)) ? 30.0 : -1;
        }
        // An unknown kind fails the test, so the texts in the data table must match those compared
        // here.
        return -1;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }

    void lying_header_is_measured_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("needs_ffmpeg");
        QTest::newRow("cut FLAC") << "cut FLAC"
                                  << "a.flac" << false;
        QTest::newRow("FLAC 2^36-1") << "FLAC claiming 2^36-1 samples"
                                     << "a.flac" << false;
        QTest::newRow("cut DSS") << "cut DSS"
                                 << "a.dss" << false;
        QTest::newRow("cut MP3") << "cut MP3"
                                 << "a.mp3" << true;
        QTest::newRow("VBR MP3") << "VBR MP3 without a Xing header"
                                 << "a.mp3" << true;
        QTest::newRow("cut M4A") << "cut M4A"
                                 << "a.m4a" << true;
        QTest::newRow("chained Ogg") << "chained Ogg"
                                     << "a.ogg" << true;
        QTest::newRow("chained Ogg of two rates") << "chained Ogg of two rates"
                                                  << "a.ogg" << true;
        QTest::newRow("chained Opus") << "chained Opus"
                                      << "a.opus" << true;
    }
    void lying_header_is_measured() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(bool, needs_ffmpeg);
        if (needs_ffmpeg && !ffmpeg_available())
            QSKIP("the ffmpeg tool makes this file");
        const QString file = path(name);
        const double truth = make(kind, file);
        QVERIFY(truth > 0);
        const MediaLength::Header header = MediaLength::from_header(file);
        // Checked apart from the length: a header taken at its word would otherwise show only as a
        // wrong number of seconds.
        QVERIFY(header.doubtful);
        const auto seconds = MediaLength::seconds(file);
        QVERIFY(seconds);
        // Frames of priming and padding, and a cut packet, at most.
        QVERIFY2(std::abs(*seconds - truth) < 0.15,
                 qPrintable(QStringLiteral("%1 s, header %2 s, true %3 s")
                                .arg(*seconds)
                                .arg(header.seconds.value_or(-1))
                                .arg(truth)));
    }

    void true_header_is_believed_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("codec"); // -1: a WAV, -2: a FLAC, -3: a DSS
        QTest::newRow("WAV") << "a.wav" << -1;
        QTest::newRow("FLAC") << "a.flac" << -2;
        QTest::newRow("MP3 with a Xing header") << "a.mp3" << int(Lossy::Mp3);
        QTest::newRow("M4A") << "a.m4a" << int(Lossy::Aac);
        QTest::newRow("Ogg Vorbis") << "a.ogg" << int(Lossy::Vorbis);
        QTest::newRow("DSS") << "a.dss" << -3;
    }
    void true_header_is_believed() {
        QFETCH(QString, name);
        QFETCH(int, codec);
        const QString file = path(name);
        if (codec == -3) {
            DssFixture dss;
            dss.seconds = 7.0;
            QVERIFY(write_dss(file, dss));
        } else if (codec == -1 || codec == -2) {
            QVERIFY(write_audio(file,
                                codec == -1 ? (SF_FORMAT_WAV | SF_FORMAT_PCM_16)
                                            : (SF_FORMAT_FLAC | SF_FORMAT_PCM_16),
                                1, 16000, 16000 * 7,
                                [](std::int64_t f, int c) { return voice(f, c, 16000); }));
        } else {
            if (!ffmpeg_available())
                QSKIP("the ffmpeg tool makes this file");
            // Seven seconds, one channel and 16 kHz, as in the WAV and FLAC rows, so one expected
            // length serves the whole table.
            QVERIFY(write_lossy(file, static_cast<Lossy>(codec), 7, 1, 16000));
        }
        const MediaLength::Header header = MediaLength::from_header(file);
        QVERIFY(!header.doubtful);
        QVERIFY(header.seconds);
        QVERIFY2(std::abs(*header.seconds - 7.0) < 0.1,
                 qPrintable(QString::number(*header.seconds)));
        // Exact equality is meant: the header's own value must come back, where a measured length
        // could differ by some padding.
        QCOMPARE(MediaLength::seconds(file), header.seconds);
    }

    // A length over a day that cannot be measured is no length.
    void unbelievable_length_without_a_stream_is_none() {
        const QString file = path(QStringLiteral("zeros.mp3"));
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file grows by zero bytes, and no MP3 frame can start in them, since a frame header
        // begins with 11 set bits. There is size to estimate from but nothing to decode.
        QVERIFY(f.resize(qint64(64) * 1024 * 1024)); // sparse: no disk used
        f.close();
        QVERIFY(!MediaLength::seconds(file));
    }

    // In a process that has done nothing else, measuring files whose container complains
    // writes nothing to the terminal.
    void ffmpeg_says_nothing_on_stderr_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("M4A cut before its index") << "cut.m4a";
        QTest::newRow("VBR MP3 without a Xing header") << "vbr.mp3";
    }
    void ffmpeg_says_nothing_on_stderr() {
        QFETCH(QString, name);
        if (!ffmpeg_available())
            QSKIP("the ffmpeg tool makes these files");
        const QString file = path(name);
        const QString wav = path(QStringLiteral("source.wav"));
        QVERIFY(write_quiet_start_wav(wav, 6, 16000));
        if (name.endsWith(QStringLiteral(".m4a"))) {
            // The index at the end, cut off: "moov atom not found".
            QVERIFY(run_ffmpeg({"-i", wav, "-c:a", "aac", file}));
            // ffmpeg writes the index last unless told otherwise, so keeping 60 percent of the
            // file loses it.
            QVERIFY(cut(file, 0.6));
        } else {
            // "Estimating duration from bitrate, this may be inaccurate".
            QVERIFY(run_ffmpeg(
                {"-i", wav, "-c:a", "libmp3lame", "-q:a", "2", "-write_xing", "0", file}));
        }
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The variable turns the child into a plain measuring run; main() looks for it before
        // anything else.
        env.insert(QString::fromLatin1(MEASURE_ONLY), file);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        // False if the child did not start or is still running after 30 seconds, so a hang fails
        // the test instead of blocking it.
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(QString::fromUtf8(child.readAllStandardError()), QString());
        // Shows that the child went through the measuring branch to its end; without this, an
        // empty error output could come from a child that measured nothing.
        QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), QStringLiteral("measured\n"));
    }
};

int main(int argc, char** argv) {
    // Comes before the application and the test object are made, so that nothing but the two
    // measurements can write to the terminal. Their results are dropped, since a file cut before
    // its index may have no length; what counts is the silence.
    if (const char* file = std::getenv(MEASURE_ONLY)) {
        const QString path = QString::fromLocal8Bit(file);
        (void)DurationProbe::seconds(path);
        (void)MediaLength::seconds(path);
        std::printf("measured\n");
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestMediaLength test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_playback_media_length.moc"
