#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <optional>

namespace orvalis {

// The length of a dictation file: one reading for the table, the list file, the player and
// the waveform. The header's length is taken when it can be believed (DurationProbe); where
// headers lie (an estimate from the bit rate, chained Ogg, a cut file, a DSS, a length over a
// day), the stream is read to its end, packet by packet without decoding, and the sum of its
// packets' lengths is the file's. Every read gives up when `keep_going` is lowered, within a
// few milliseconds, and memory stays bounded on any file (a file of zeros included).
class MediaLength {
public:
    // How long one file may take before it is given up: a header, and a measuring.
    static constexpr std::int64_t HEADER_DEADLINE_MS = 10000;
    static constexpr std::int64_t MEASURE_DEADLINE_MS = 120000;

    // The header's length, and whether it must be measured (DurationProbe::read).
    struct Header {
        std::optional<double> seconds;
        bool doubtful = false;
        bool shorter_only = false; // believed unless the stream is shorter (a DSS)
    };
    static Header from_header(const QString& path, const std::atomic<bool>* keep_going = nullptr);

    // The length measured from the stream's packets, or no value when the file has no audio
    // packet, is not a regular file, or the reading was given up.
    static std::optional<double> measure(const QString& path,
                                         const std::atomic<bool>* keep_going = nullptr);

    // The length of the file: the header's when it can be believed, else the measured one
    // (for a DSS only when shorter, by more than a padded last block); a header that cannot
    // be measured stands when it is under a day. No value when nothing
    // gives a length.
    static std::optional<double> seconds(const QString& path,
                                         const std::atomic<bool>* keep_going = nullptr);
    // The same, from a header already read.
    static std::optional<double> settle(const QString& path, const Header& header,
                                        const std::atomic<bool>* keep_going = nullptr);
};

} // namespace orvalis
