/*
 * Makes audio files for tests from computed or seeded data, so that the same arguments give the
 * same input. Lossy files start as a WAV of voice() that the ffmpeg tool encodes. AMR and DSS
 * files are assembled byte by byte, with a plausible frame layout around random payload, so they
 * suit tests of parsing and timing rather than of sound. For DSS, the frame count from
 * dss_frames() drives both the header's length fields and the number of frames written, which
 * keeps the two in agreement unless the fixture overrides a length.
 */
#include "support/audio_fixtures.h"

#include "support/test_audio.h"

#include <sndfile.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <random>

namespace orvalis::test {

double voice(std::int64_t frame, int channel, int rate) {
    const double t = static_cast<double>(frame) / rate;
    // Stays within 0 and 1. The four harmonics add up to at most 1 + 1/2 + 1/3 + 1/4, about 2.08,
    // so the result keeps under 0.35 * 2.08 + 0.02, about 0.75, and does not clip.
    const double syllables =
        0.5 + 0.5 * std::sin(2.0 * M_PI * 3.1 * t) * std::sin(2.0 * M_PI * 0.23 * t);
    const double pitch = 140.0 + 25.0 * std::sin(2.0 * M_PI * 0.5 * t);
    double v = 0.0;
    for (int k = 1; k <= 4; ++k)
        v += std::sin(2.0 * M_PI * pitch * k * t + channel) / k;
    // Noise comes from a hash of frame and channel, not from a running generator, so a sample has
    // the same value in whatever order or block size it is asked for.
    std::uint32_t x = static_cast<std::uint32_t>(frame * 2654435761u + channel * 40503u);
    x ^= x >> 13;
    x *= 0x5bd1e995u;
    x ^= x >> 15;
    const double noise = (static_cast<double>(x & 0xffff) / 32768.0 - 1.0) * 0.02;
    return 0.35 * syllables * v + noise;
}

bool ffmpeg_available() {
    return !QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty();
}

bool run_ffmpeg(const QStringList& args, int wait_ms) {
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{"-hide_banner", "-loglevel", "error", "-y"} + args);
    // False also when the tool cannot start or outlasts wait_ms; in the latter case the QProcess
    // destructor kills it.
    return ffmpeg.waitForFinished(wait_ms) && ffmpeg.exitStatus() == QProcess::NormalExit &&
           ffmpeg.exitCode() == 0;
}

bool write_lossy(const QString& path, Lossy codec, int seconds, int channels, int rate) {
    const QString wav = path + QStringLiteral(".source.wav");
    if (!write_audio(wav, SF_FORMAT_WAV | SF_FORMAT_PCM_16, channels, rate,
                     std::int64_t(rate) * seconds,
                     [rate](std::int64_t f, int c) { return voice(f, c, rate); }))
        return false;
    QStringList args = {QStringLiteral("-i"), wav};
    switch (codec) {
    case Lossy::Mp3:
        args << QStringLiteral("-c:a") << QStringLiteral("libmp3lame");
        break;
    case Lossy::Vorbis:
        args << QStringLiteral("-c:a") << QStringLiteral("libvorbis");
        break;
    case Lossy::Opus:
        args << QStringLiteral("-c:a") << QStringLiteral("libopus");
        break;
    case Lossy::Aac:
        args << QStringLiteral("-c:a") << QStringLiteral("aac");
        break;
    }
    // The output comes last, and ffmpeg picks the container from its extension, so the path's
    // suffix has to suit the codec.
    args << path;
    // With -1 there is no time limit. The source is removed whether or not the encoding worked.
    const bool ok = run_ffmpeg(args, -1);
    QFile::remove(wav);
    return ok;
}

bool write_amr(const QString& path, double seconds, std::uint32_t seed) {
    constexpr int FRAME_PAYLOAD = 31;   // mode 7, 12.2 kbit/s
    constexpr char FRAME_HEADER = 0x3c; // mode 7, quality bit set
    std::mt19937 random(seed);
    QByteArray bytes("#!AMR\n");
    // Fifty frames of 20 ms make a second: 0.5 s gives 25 frames of 1 + 31 bytes, 806 bytes with
    // the six of the magic.
    const auto frames = static_cast<std::int64_t>(std::llround(seconds * 50.0));
    for (std::int64_t f = 0; f < frames; ++f) {
        bytes.append(FRAME_HEADER);
        for (int i = 0; i < FRAME_PAYLOAD; ++i)
            bytes.append(static_cast<char>(random() & 0xff));
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

namespace {

constexpr int BLOCK = 512;
constexpr int BLOCK_HEADER = 6;

// Bytes a frame takes in the stream: standard play packs its 42-byte frames so that
// each takes 41 on average; long play writes 24-byte G.723.1 frames (6.3 kbit/s).
int frame_bytes(int codec) {
    return codec == 2 ? 24 : 41;
}

// Cuts or pads the value to exactly the field's size, so the replacement never shifts the fields
// after it.
void place(QByteArray& bytes, int at, const QByteArray& value, int size, char pad) {
    QByteArray field = value.left(size);
    field.append(QByteArray(size - field.size(), pad));
    bytes.replace(at, size, field);
}

} // namespace

int dss_frame_samples(int codec) {
    return codec == 2 ? 240 : 264;
}

int dss_rate(int codec) {
    return codec == 2 ? 8000 : 11025;
}

std::int64_t dss_frames(const DssFixture& fixture) {
    if (fixture.ds2)
        return 0;
    // Only whole frames count: 0.5 s of standard play is 5512.5 samples, which holds 20 frames of
    // 264. A DS2 fixture has none, so its file is the header alone.
    return static_cast<std::int64_t>(fixture.seconds * dss_rate(fixture.codec) /
                                     dss_frame_samples(fixture.codec));
}

QByteArray dss_header(const DssFixture& fixture) {
    // The version doubles as the header's size in blocks: version 2 takes 1024 bytes, version 3
    // takes 1536.
    QByteArray h(BLOCK * fixture.version, '\0');
    h[0] = static_cast<char>(fixture.version);
    h.replace(1, 3, fixture.ds2 ? "ds2" : "dss");
    place(h, 12, fixture.author, 16, ' ');
    place(h, 38, fixture.start, 12, '0');
    place(h, 50, fixture.end, 12, '0');
    // Computed from the whole frames, not from the seconds asked for: 20 standard-play frames give
    // 478 ms, not 500.
    const std::int64_t audio_ms =
        dss_frames(fixture) * dss_frame_samples(fixture.codec) * 1000 / dss_rate(fixture.codec);
    QByteArray length = fixture.length;
    // An all-zero length means "work it out" for DSS: 3725 s becomes 010205. Any other text is
    // written as given, so a test can make the header disagree with the audio.
    if (length == "000000" && !fixture.ds2) {
        const std::int64_t s = audio_ms / 1000;
        length = QByteArray::number(s / 3600).rightJustified(2, '0') +
                 QByteArray::number(s / 60 % 60).rightJustified(2, '0') +
                 QByteArray::number(s % 60).rightJustified(2, '0');
    }
    place(h, 62, length, 6, '0');
    // Four bytes, lowest first: 478 is written as de 01 00 00. A negative length_ms stands for the
    // real duration. The size checks here and below keep the writes inside a one-block header.
    if (h.size() >= 516) {
        const std::int64_t ms = fixture.length_ms >= 0 ? fixture.length_ms : audio_ms;
        for (int i = 0; i < 4; ++i)
            h[512 + i] = static_cast<char>((ms >> (8 * i)) & 0xff);
    }
    if (h.size() > 0x2a4)
        h[0x2a4] = static_cast<char>(fixture.codec);
    if (h.size() >= 898 && !fixture.comment.isEmpty())
        place(h, 798, fixture.comment, 100, '\0');
    return h;
}

bool write_dss(const QString& path, const DssFixture& fixture) {
    QByteArray bytes = dss_header(fixture);
    const std::int64_t frames = dss_frames(fixture);
    const int size = frame_bytes(fixture.codec);
    std::mt19937 random(fixture.seed);
    QByteArray stream;
    stream.reserve(static_cast<qsizetype>(frames * size));
    for (std::int64_t f = 0; f < frames; ++f) {
        for (int i = 0; i < size; ++i)
            stream.append(static_cast<char>(random() & 0xff));
        // A long-play frame's first byte gives its type in the low bits: 0 for 6.3 kbit/s.
        if (fixture.codec == 2)
            stream[stream.size() - size] = static_cast<char>(stream[stream.size() - size] & 0xfc);
    }
    constexpr int payload = BLOCK - BLOCK_HEADER;
    // Frames run on across block borders: 20 frames of 41 bytes are 820 bytes, so the first block
    // takes 506 and the second 314, then 192 zeros to fill it.
    for (qsizetype at = 0; at < stream.size(); at += payload) {
        QByteArray block(BLOCK_HEADER, '\0');
        block.append(stream.mid(at, payload));
        block.append(QByteArray(BLOCK - block.size(), '\0'));
        bytes.append(block);
    }
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace orvalis::test
