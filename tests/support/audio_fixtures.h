#pragma once

// Dictation files in the formats libsndfile cannot write: lossy ones encoded by the ffmpeg
// command-line tool, and DSS/DS2 files written byte by byte (a recorder's header, then
// frames of random payload that FFmpeg's DSS decoders play as noise).

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace orvalis::test {

// A voice-like signal: partials whose loudness moves like syllables, and a little noise.
double voice(std::int64_t frame, int channel, int rate);

// Whether the ffmpeg tool is on the PATH; the tests that need it skip without it.
bool ffmpeg_available();
// Runs the ffmpeg tool quietly, overwriting its output; true when it ended well within
// `wait_ms` (-1: however long it takes).
bool run_ffmpeg(const QStringList& args, int wait_ms = 60000);

enum class Lossy { Mp3, Vorbis, Opus, Aac };

// Encodes `seconds` of voice at `rate` Hz into `path` (its extension names the container:
// .mp3, .ogg, .opus, .m4a) through a temporary WAV beside it.
bool write_lossy(const QString& path, Lossy codec, int seconds, int channels = 1, int rate = 44100);

// An AMR-NB file (the "#!AMR" storage format of phone recorders) of `seconds`, written by
// bytes since Debian's ffmpeg has no AMR encoder: 12.2 kbit/s frames of 20 ms with random
// payload, which the decoder plays as noise.
bool write_amr(const QString& path, double seconds, std::uint32_t seed = 1);

struct DssFixture {
    int version = 2;
    bool ds2 = false;
    int codec = 0; // 0 standard play, 2 long play
    QByteArray author = "JDUPONT";
    QByteArray start = "240315093000";
    QByteArray end = "240315094000";
    QByteArray length = "000000"; // "hhmmss"; the length of the audio when left at zeros
    std::int64_t length_ms = -1;  // at 512 for versions 2 and 3; the audio's when -1
    QByteArray comment;
    double seconds = 10.0; // audio after the header (none for DS2)
    std::uint32_t seed = 1;
};

// The header alone (512 × version bytes).
QByteArray dss_header(const DssFixture& fixture);
// Header and audio blocks: 512 bytes each, a 6-byte block header then the frames.
bool write_dss(const QString& path, const DssFixture& fixture);
// Samples per frame and bytes a frame takes in the stream, per codec.
int dss_frame_samples(int codec);
int dss_rate(int codec);
// Frames write_dss puts in a file of `seconds`.
std::int64_t dss_frames(const DssFixture& fixture);

} // namespace orvalis::test
