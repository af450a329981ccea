#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace orvalis {

// A file the player cannot read itself (a DSS dictation), decoded through FFmpeg into a
// 16-bit PCM WAV at the decoder's own rate and channel count, for the player to read from
// memory or from a cache file.
class WavImage {
public:
    // Largest image built in memory; an hour of DSS (11025 Hz mono) takes 80 MB.
    static constexpr std::int64_t MAX_MEMORY_BYTES = 100 * 1000 * 1000;

    // Writes the WAV to `out` (open for writing and seekable: a QBuffer or a QFile). False
    // when the file cannot be decoded, when writing fails, or when keep_going was lowered.
    static bool write(const QString& path, QIODevice& out,
                      const std::atomic<bool>* keep_going = nullptr);
    // The WAV in memory; no value on a failure or when it would pass MAX_MEMORY_BYTES.
    static std::optional<QByteArray> decode(const QString& path,
                                            const std::atomic<bool>* keep_going = nullptr);
};

} // namespace orvalis
