#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <optional>

namespace orvalis {

// The waveform values (the same reduction as WaveformDecoder's) of a file read through
// FFmpeg. A long file can be cut into chunks decoded at once on several threads: each
// chunk starts decoding a little before its first kept packet, so that the decoder has
// settled by then and gives the samples one reading from the start would give. In an Ogg
// file the page headers place the chunks, and each chunk reads on past its end, where it
// must give the samples the next one starts with. Elsewhere one quick reading without
// decoding notes the packets; each chunk then enters the file near its start and checks
// that it reads the same packets.
class FfmpegWaveform {
public:
    // One decoder from the start of the file to its end.
    static std::optional<QVector<float>> straight(const QString& path,
                                                  const std::atomic<bool>* keep_going = nullptr);
    // Chunks on `threads` threads (0: one per processor), at most MAX_THREADS. Reads straight
    // through instead when the file is short, when its decoder is not known to give the same
    // samples after a pre-roll, or when a chunk did not give the samples its packets announced.
    // `chunks`, when given, receives the number of chunks the values came from (1: straight).
    static std::optional<QVector<float>> parallel(const QString& path, int threads = 0,
                                                  const std::atomic<bool>* keep_going = nullptr,
                                                  int* chunks = nullptr);

    // Whether chunks of this decoder (FFmpeg's name) give the straight samples exactly.
    static bool splits_exactly(const QString& codec_name);
    // Seconds decoded before a chunk's first kept packet, and the least length of a chunk.
    static constexpr double PREROLL_SECONDS = 2.0;
    static constexpr double MIN_CHUNK_SECONDS = 30.0;
    // Each chunk's decoder and reader take one to two megabytes. More chunks than eight still
    // shorten a long lossy file's waveform on a machine with the processors for them.
    static constexpr int MAX_THREADS = 16;
};

} // namespace orvalis
