// The waveform reduction: which frames are kept, channel means, scaling, the formats read
// by seeking, and files that give no waveform.

#include "playback/core/ffmpeg_waveform.h"
#include "playback/core/waveform_decoder.h"
#include "support/audio_fixtures.h"
#include "support/test_audio.h"

#include <sndfile.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace orvalis;
using orvalis::test::write_audio;

namespace {

// The reduction done the plain way: the whole file in memory, then every step-th mean.
std::optional<QVector<float>> reference(const QString& path) {
    // libsndfile wants the format field at zero when it opens a file for reading, so the struct is
    // cleared first.
    SF_INFO info{};
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (file == nullptr)
        return std::nullopt;
    // Samples lie interleaved, one value per channel for each frame, so channel c of frame i sits
    // at i * channels + c.
    std::vector<double> all(static_cast<std::size_t>(info.frames * info.channels));
    // The readf calls count in frames, not in single values, so the result compares directly with
    // info.frames.
    const sf_count_t got = sf_readf_double(file, all.data(), info.frames);
    sf_close(file);
    // A header that promises more frames than can be read gives no reference, and neither does an
    // empty file. Callers that dereference the result without a check rely on a whole, non-empty
    // file.
    if (got != info.frames || got == 0)
        return std::nullopt;
    // Integer division, raised to 1 for short files: 1000 / 2000 would be 0 and the loop below
    // would never advance. 3999 frames give step 1, 4000 give step 2. From 2000 frames on, between
    // 2000 and 3999 values are kept.
    const std::int64_t step = std::max<std::int64_t>(1, got / 2000);
    QVector<float> kept;
    for (std::int64_t i = 0; i < got; i += step) {
        double sum = 0.0;
        for (int c = 0; c < info.channels; ++c) {
            const double v = all[static_cast<std::size_t>(i * info.channels + c)];
            // A NaN or infinite sample adds nothing, yet its channel still counts in the divisor
            // below: NaN on the left and 0.5 on the right give 0.25, not 0.5.
            sum += std::isfinite(v) ? v : 0.0;
        }
        // The mean is taken in double and narrowed to float once. Tests compare with this result
        // bit for bit, so moving the narrowing to another place could change the last bit.
        kept.append(static_cast<float>(sum / info.channels));
    }
    // The peak is found among the kept means, not among all samples, so a loud frame between two
    // steps has no influence on the scale.
    float peak = 0.0f;
    for (float v : kept)
        peak = std::max(peak, std::fabs(v));
    // Silence has a peak of zero. Dividing by it would turn each value into NaN, so the zeros are
    // left as they are.
    if (peak > 0.0f) {
        for (float& v : kept)
            v = v / peak;
    }
    return kept;
}

// Float comparison bit for bit: QCOMPARE on floats would allow a small difference.
bool identical(const QVector<float>& a, const QVector<float>& b) {
    // The sizes are compared first because memcmp reads a.size() floats from both sides. Comparing
    // bytes also tells 0.0 from -0.0, which == would not.
    return a.size() == b.size() &&
           std::memcmp(a.constData(), b.constData(), sizeof(float) * a.size()) == 0;
}

// Text for a failed comparison: the sizes if they differ, else the first value whose bits differ,
// else an empty string. Nine significant digits are enough to tell two different floats apart in
// print.
QString describe_difference(const QVector<float>& a, const QVector<float>& b) {
    if (a.size() != b.size())
        return QStringLiteral("sizes %1 and %2").arg(a.size()).arg(b.size());
    for (int i = 0; i < a.size(); ++i) {
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
            return QStringLiteral("value %1: %2 and %3")
                .arg(i)
                .arg(a[i], 0, 'g', 9)
                .arg(b[i], 0, 'g', 9);
    }
    return QString();
}

// Noise-like content that differs at every frame and in every channel, so that a read
// landing one frame off changes the value.
double busy(std::int64_t frame, int channel) {
    // The two terms reach at most 0.6 and 0.3, so the signal stays within 0.9 and does not clip in
    // the integer formats. The channel shifts the phase and changes the slow envelope, so swapped
    // channels would not cancel out unseen within one term.
    const double t = static_cast<double>(frame);
    return 0.6 * std::sin(t * 0.0131 + channel) * std::cos(t * 0.00071 * (channel + 1)) +
           0.3 * std::sin(t * 1.37 + 2.0 * channel);
}

} // namespace

// Qt Test runs each private slot as a test, once for each row of the table that the slot of the
// same name ending in _data fills. Most tests write a small file, decode it and compare the result
// with reference() or with values worked out by hand.
class TestWaveformDecoder : public QObject {
    Q_OBJECT

private:
    // Owned by the fixture and set only between init() and cleanup(), so path() may be called only
    // from within a test.
    QTemporaryDir* _dir = nullptr;
    QString path(const QString& name) const { return _dir->filePath(name); }

private slots:
    // Qt Test calls this before each test and each data row. A new folder every time lets the
    // tests use fixed file names without meeting a file from an earlier row.
    void init() {
        _dir = new QTemporaryDir();
        QVERIFY(_dir->isValid());
    }
    // Runs after a failed test too. Deleting the QTemporaryDir removes the folder with the files
    // in it.
    void cleanup() {
        delete _dir;
        _dir = nullptr;
    }

    void available() { QVERIFY(WAVEFORM_AVAILABLE); }

    // The rows sit around the places where the step changes. The count is frames / step rounded
    // up, since frame 0 is always kept: 5999 frames at step 2 keep 0, 2, ... 5998, which is 3000
    // values.
    void kept_values_data() {
        QTest::addColumn<qint64>("frames");
        QTest::addColumn<qint64>("step");
        QTest::addColumn<int>("count");
        QTest::newRow("1000 frames keep all") << qint64(1000) << qint64(1) << 1000;
        QTest::newRow("3999 frames keep all") << qint64(3999) << qint64(1) << 3999;
        QTest::newRow("4000 frames, step 2") << qint64(4000) << qint64(2) << 2000;
        QTest::newRow("5999 frames, step 2") << qint64(5999) << qint64(2) << 3000;
        QTest::newRow("10001 frames, step 5") << qint64(10001) << qint64(5) << 2001;
        QTest::newRow("one frame") << qint64(1) << qint64(1) << 1;
    }
    void kept_values() {
        QFETCH(qint64, frames);
        QFETCH(qint64, step);
        QFETCH(int, count);
        QCOMPARE(WaveformDecoder::step_for(frames), step);
        // Each frame's value tells its index, so the test sees which frames were kept.
        const QString file = path(QStringLiteral("ramp.wav"));
        // Frame i holds (i + 1) / frames, so no frame is zero and the values rise throughout.
        QVERIFY(write_audio(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, frames,
                            [frames](std::int64_t i, int) { return double(i + 1) / frames; }));
        const auto values = WaveformDecoder::decode(file);
        QVERIFY(values);
        QCOMPARE(values->size(), count);
        // On a rising ramp the last kept frame is the peak that the others are divided by. With
        // 4000 frames and step 2 that is frame 3998, with the value 3999 / 4000, and not the
        // file's last frame.
        const float last_kept = float(double((count - 1) * step + 1) / frames);
        for (int k = 0; k < count; ++k) {
            const float expected = float(double(k * step + 1) / frames) / last_kept;
            QCOMPARE(values->at(k), expected);
        }
        // The loop above compares floats with Qt's tolerance; this asks for the same bits as the
        // plain reduction.
        const auto expected = reference(file);
        QVERIFY(identical(*values, *expected));
    }

    void channel_means_and_scaling() {
        // Left and right differ; the view shows their mean, scaled to a peak of 1.0.
        const QString file = path(QStringLiteral("stereo.wav"));
        // Frame 40 has the mean (0.25 - 0.75) / 2 = -0.25, the others (0.25 + 0.125) / 2 = 0.1875.
        // These are exact in binary, so rounding plays no part.
        QVERIFY(write_audio(
            file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, 100,
            [](std::int64_t i, int c) { return c == 0 ? 0.25 : (i == 40 ? -0.75 : 0.125); }));
        const auto values = WaveformDecoder::decode(file);
        QVERIFY(values);
        QCOMPARE(values->size(), 100);
        // means: 0.1875 everywhere, -0.25 at frame 40; peak 0.25
        QCOMPARE(values->at(40), -1.0f);
        // 0.1875 / 0.25 = 0.75. The peak is taken by magnitude, so the negative frame sets the
        // scale and keeps its sign.
        QCOMPARE(values->at(0), 0.75f);
        QCOMPARE(values->at(99), 0.75f);
        QVERIFY(identical(*values, *reference(file)));
    }

    // In the first row both channels carry sound but cancel in the mean, so the peak of the means
    // is zero although the file is not silent.
    void silence_stays_zero_data() {
        QTest::addColumn<int>("channels");
        QTest::addColumn<bool>("cancelling");
        QTest::newRow("stereo, left = -right") << 2 << true;
        QTest::newRow("silent mono") << 1 << false;
        QTest::newRow("silent stereo") << 2 << false;
    }
    void silence_stays_zero() {
        QFETCH(int, channels);
        QFETCH(bool, cancelling);
        const QString file = path(QStringLiteral("quiet.wav"));
        QVERIFY(write_audio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, 8000, 9000,
                            [cancelling](std::int64_t i, int c) {
                                const double v = cancelling ? 0.5 * std::sin(i * 0.01) : 0.0;
                                return c == 0 ? v : -v;
                            }));
        const auto values = WaveformDecoder::decode(file);
        QVERIFY(values);
        QCOMPARE(values->size(), 2250); // step 4
        for (float v : *values) {
            // This catches the NaN that a division by a zero peak would give.
            QVERIFY(std::isfinite(v));
            QCOMPARE(v, 0.0f);
        }
    }

    void non_finite_values_count_as_silence() {
        const QString file = path(QStringLiteral("broken.wav"));
        const double nan = std::numeric_limits<double>::quiet_NaN();
        const double inf = std::numeric_limits<double>::infinity();
        // The file holds floats because integer PCM has no way to store NaN or infinity.
        QVERIFY(write_audio(file, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 2, 8000, 10,
                            [=](std::int64_t i, int c) {
                                if (i == 2)
                                    return c == 0 ? nan : 0.5;
                                if (i == 3)
                                    return inf;
                                if (i == 4)
                                    return c == 0 ? -inf : 0.2;
                                return 0.4;
                            }));
        const auto values = WaveformDecoder::decode(file);
        QVERIFY(values);
        QCOMPARE(values->size(), 10);
        QCOMPARE(values->at(0), 1.0f);
        // The peak is 0.4, from the plain frames. NaN counts as 0, so the mean is 0.25 and the
        // scaled value 0.625. An infinity let into the peak would instead press all finite values
        // to zero.
        QCOMPARE(values->at(2), float(0.25) / float(0.4)); // NaN left, 0.5 right
        // Both channels are infinite here, so the whole frame counts as silence.
        QCOMPARE(values->at(3), 0.0f);
        QCOMPARE(values->at(4), float(0.1) / float(0.4));
        for (float v : *values)
            QVERIFY(std::isfinite(v));
    }

    // Each format here must be one that seeks_exactly() accepts. A format added to that function
    // belongs in this table too, as this is where its seeks are checked against a reading straight
    // through.
    void seeking_matches_reading_through_data() {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("channels");
        QTest::newRow("WAV PCM 16") << (SF_FORMAT_WAV | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("WAV PCM 24") << (SF_FORMAT_WAV | SF_FORMAT_PCM_24) << 2;
        QTest::newRow("WAV PCM 32") << (SF_FORMAT_WAV | SF_FORMAT_PCM_32) << 1;
        QTest::newRow("WAV PCM U8") << (SF_FORMAT_WAV | SF_FORMAT_PCM_U8) << 1;
        QTest::newRow("WAV float") << (SF_FORMAT_WAV | SF_FORMAT_FLOAT) << 2;
        QTest::newRow("WAV double") << (SF_FORMAT_WAV | SF_FORMAT_DOUBLE) << 3;
        QTest::newRow("WAV mu-law") << (SF_FORMAT_WAV | SF_FORMAT_ULAW) << 1;
        QTest::newRow("WAV A-law") << (SF_FORMAT_WAV | SF_FORMAT_ALAW) << 1;
        QTest::newRow("WAVEX PCM 16") << (SF_FORMAT_WAVEX | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("RF64 PCM 16") << (SF_FORMAT_RF64 | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("W64 float") << (SF_FORMAT_W64 | SF_FORMAT_FLOAT) << 2;
        QTest::newRow("AIFF PCM 16") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("AIFF PCM 24") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_24) << 1;
        QTest::newRow("AIFF PCM S8") << (SF_FORMAT_AIFF | SF_FORMAT_PCM_S8) << 1;
        QTest::newRow("AIFF float") << (SF_FORMAT_AIFF | SF_FORMAT_FLOAT) << 2;
        QTest::newRow("FLAC 16") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_16) << 2;
        QTest::newRow("FLAC 24") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_24) << 1;
        QTest::newRow("FLAC 8") << (SF_FORMAT_FLAC | SF_FORMAT_PCM_S8) << 2;
    }
    void seeking_matches_reading_through() {
        QFETCH(int, format);
        QFETCH(int, channels);
        QVERIFY(WaveformDecoder::seeks_exactly(format));
        const QString file = path(QStringLiteral("busy.audio"));
        // Long enough that the kept frames lie far apart and in many FLAC frames.
        const std::int64_t frames = 2000 * 257 + 123;
        QVERIFY(write_audio(file, format, channels, 44100, frames, busy));
        // Starts as a value other than the expected one, so the check below passes only if
        // decode() reports the way of reading it really took.
        auto used = WaveformDecoder::Reading::Automatic;
        const auto seeking =
            WaveformDecoder::decode(file, WaveformDecoder::Reading::KeptFramesOnly, nullptr, &used);
        QCOMPARE(used, WaveformDecoder::Reading::KeptFramesOnly);
        const auto through = WaveformDecoder::decode(file, WaveformDecoder::Reading::WholeFile);
        const auto automatic = WaveformDecoder::decode(file);
        QVERIFY(seeking && through && automatic);
        // 514123 frames give step 257. 2000 steps cover 514000 frames, and the 123 left over begin
        // one more kept value.
        QCOMPARE(seeking->size(), 2001);
        QVERIFY2(identical(*seeking, *through),
                 qPrintable(describe_difference(*seeking, *through)));
        // The first check sets two ways of reading against each other. These two tie them to the
        // default choice and to libsndfile's own samples, so an error shared by both ways would
        // show as well.
        QVERIFY(identical(*automatic, *through));
        QVERIFY(identical(*through, *reference(file)));
    }

    void lossy_formats_read_through_data() {
        QTest::addColumn<int>("format");
        QTest::newRow("Ogg Vorbis") << (SF_FORMAT_OGG | SF_FORMAT_VORBIS);
        QTest::newRow("Ogg Opus") << (SF_FORMAT_OGG | SF_FORMAT_OPUS);
        QTest::newRow("MP3") << (SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III);
    }
    void lossy_formats_read_through() {
        QFETCH(int, format);
        QVERIFY(!WaveformDecoder::seeks_exactly(format));
        const QString file = path(QStringLiteral("lossy.audio"));
        // Opus does not work at 44100 Hz; 48000 is one of its own rates.
        const int rate = (format & SF_FORMAT_SUBMASK) == SF_FORMAT_OPUS ? 48000 : 44100;
        if (!write_audio(file, format, 2, rate, rate * 3, busy))
            QSKIP("this libsndfile cannot write the format");
        auto used = WaveformDecoder::Reading::Automatic;
        const auto through = WaveformDecoder::decode(file, WaveformDecoder::Reading::WholeFile);
        // Kept frames are asked for, but the format does not seek exactly, so the decoder reads
        // the whole file and says so in `used`.
        const auto seeking =
            WaveformDecoder::decode(file, WaveformDecoder::Reading::KeptFramesOnly, nullptr, &used);
        QVERIFY(through && seeking);
        QCOMPARE(used, WaveformDecoder::Reading::WholeFile);
        // Three seconds at 44100 Hz are 132300 frames: step 66 and 2005 values. The bounds are
        // loose because a lossy codec may add or drop some frames at the ends.
        QVERIFY(through->size() >= 2000 && through->size() < 3000);
        QVERIFY(identical(*through, *seeking));
        QVERIFY(identical(*through, *reference(file)));
        // Left to itself the decoder reads these formats through FFmpeg, which is faster.
        const auto automatic = WaveformDecoder::decode(file);
        QVERIFY(automatic);
        // Compared with FFmpeg's result and not with `through`, as two decoders of a lossy format
        // need not agree to the bit.
        QVERIFY(identical(*automatic, *FfmpegWaveform::straight(file)));
    }

    // An MP3 damaged early: libsndfile's reader stops at the damage when the file is fresh,
    // but reads on past it after a seek back to the start. The values must follow the one
    // count the step was chosen for, however the frames are read.
    void damaged_mp3_keeps_the_values_its_count_calls_for_data() {
        // The enum goes through the table as an int and is cast back at the call to decode().
        QTest::addColumn<int>("reading");
        QTest::newRow("whole file") << int(WaveformDecoder::Reading::WholeFile);
        QTest::newRow("kept frames only") << int(WaveformDecoder::Reading::KeptFramesOnly);
    }
    void damaged_mp3_keeps_the_values_its_count_calls_for() {
        QFETCH(int, reading);
        if (!orvalis::test::ffmpeg_available())
            QSKIP("the ffmpeg tool makes the MP3");
        const QString wav = path(QStringLiteral("source.wav"));
        QVERIFY(write_audio(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 8000 * 3, busy));
        const QString file = path(QStringLiteral("damaged.mp3"));
        QProcess ffmpeg;
        // Without the Xing header the file does not state its number of frames, so a count from
        // there cannot hide the damage.
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {"-hide_banner", "-loglevel", "error", "-y", "-i", wav, "-c:a", "libmp3lame",
                      "-b:a", "16k", "-write_xing", "0", file});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QFile f(file);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        // At 16 kbit/s three seconds make about 6000 bytes. The check makes sure that the cut at
        // byte 600 falls early in the sound, with much of it still to come.
        QVERIFY(bytes.size() > 2000);
        // The zeros are inserted, not written over the sound, so what follows the damage is still
        // whole and a reader that gets past it finds more frames.
        bytes.insert(600, QByteArray(1500, '\0'));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        // What a fresh reading gives.
        SF_INFO info{};
        SNDFILE* sf = sf_open(QFile::encodeName(file).constData(), SFM_READ, &info);
        QVERIFY(sf != nullptr);
        std::vector<double> block(4096);
        std::int64_t frames = 0;
        // Counted by reading until nothing more comes, not taken from info.frames, since the two
        // may differ in a damaged file. The file is mono, so 4096 frames fill the block exactly.
        for (sf_count_t got; (got = sf_readf_double(sf, block.data(), 4096)) > 0;)
            frames += got;
        sf_close(sf);
        QVERIFY(frames > 0);
        const auto values =
            WaveformDecoder::decode(file, static_cast<WaveformDecoder::Reading>(reading));
        QVERIFY(values);
        // Both the step and the number of values must come from this one count. A step from one
        // count and a reading that goes on to another would give a different size.
        QCOMPARE(values->size(),
                 WaveformDecoder::kept_count(frames, WaveformDecoder::step_for(frames)));
    }

    void files_without_a_waveform_data() {
        QTest::addColumn<QString>("name");
        QTest::newRow("missing") << QStringLiteral("missing.wav");
        QTest::newRow("not audio") << QStringLiteral("text.wav");
        QTest::newRow("no frames") << QStringLiteral("empty.wav");
        QTest::newRow("a folder") << QStringLiteral("folder.wav");
        QTest::newRow("DSS dictation") << QStringLiteral("memo.dss");
    }
    // All the files are made for every row, and only the named one is decoded; missing.wav is the
    // one that is never made.
    void files_without_a_waveform() {
        QFETCH(QString, name);
        QFile text(path(QStringLiteral("text.wav")));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("RIFF? no, just a note about a dictation\n");
        text.close();
        QFile dss(path(QStringLiteral("memo.dss")));
        QVERIFY(dss.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes in all hex digits that follow: written
        // in one piece, the d of dss would become part of \x02.
        dss.write(QByteArray("\x02"
                             "dss",
                             4) +
                  QByteArray(1500, '\x55'));
        dss.close();
        // A proper WAV header with no frames behind it: it is audio, but there is nothing to draw.
        QVERIFY(write_audio(path(QStringLiteral("empty.wav")), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1,
                            8000, 0, busy));
        QVERIFY(QDir(_dir->path()).mkdir(QStringLiteral("folder.wav")));
        QVERIFY(!WaveformDecoder::decode(path(name)));
    }

    // A recorder that crashed leaves a WAV whose header counts no data, the samples being
    // there: the waveform is drawn from them.
    void crashed_recorder_wav_draws_its_waveform() {
        if (!orvalis::test::ffmpeg_available())
            QSKIP("the ffmpeg tool writes this file as recorders do");
        const QString source = path(QStringLiteral("source.wav"));
        QVERIFY(write_audio(source, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 16000, 16000 * 20, busy));
        const QString whole = path(QStringLiteral("whole.wav"));
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), {"-hide_banner", "-loglevel", "error", "-y", "-i",
                                                source, "-c:a", "pcm_s16le", whole});
        QVERIFY(ffmpeg.waitForFinished(60000) && ffmpeg.exitCode() == 0);
        QFile in(whole);
        QVERIFY(in.open(QIODevice::ReadOnly));
        QByteArray bytes = in.readAll();
        const qsizetype data = bytes.indexOf("data");
        QVERIFY(data > 0);
        // In a WAV file the four bytes after the chunk name hold the size of its data. Only they
        // are set to zero; the samples behind them stay.
        bytes.replace(data + 4, 4, QByteArray(4, '\0'));
        const QString crashed = path(QStringLiteral("crashed.wav"));
        QFile out(crashed);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        // Taken from the undamaged copy, whose samples are the same.
        const auto want = reference(whole);
        QVERIFY(want);
        const auto got = WaveformDecoder::decode(crashed);
        QVERIFY(got);
        // Checked before the loop, which indexes both by the size of one.
        QCOMPARE(got->size(), want->size());
        for (int i = 0; i < got->size(); ++i)
            QVERIFY2(std::abs((*got)[i] - (*want)[i]) < 1e-4,
                     qPrintable(describe_difference(*got, *want)));
    }

    void lowered_flag_gives_no_value() {
        const QString file = path(QStringLiteral("long.wav"));
        QVERIFY(write_audio(file, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 100000, busy));
        // The flag is down before decoding starts, so both ways of reading must look at it and
        // give up without a value, not return a part.
        std::atomic<bool> keep_going{false};
        QVERIFY(!WaveformDecoder::decode(file, WaveformDecoder::Reading::WholeFile, &keep_going));
        QVERIFY(
            !WaveformDecoder::decode(file, WaveformDecoder::Reading::KeptFramesOnly, &keep_going));
        // The same file decodes once the flag is up, which shows that the refusals above came from
        // the flag and not from the file.
        keep_going = true;
        QVERIFY(WaveformDecoder::decode(file, WaveformDecoder::Reading::WholeFile, &keep_going));
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The .moc file is included after
// it because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWaveformDecoder)
#include "tst_playback_waveform_decoder.moc"
