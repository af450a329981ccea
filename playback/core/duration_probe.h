#pragma once

#include <QString>

#include <atomic>
#include <optional>

namespace orvalis {

// A dictation's length from what its file says about itself, without decoding it: the
// frame count libsndfile reads from the header, the container's duration through
// libavformat, or the DSS/DS2 header. Cheap enough to run over thousands of files. Only
// regular files are read (a pipe or a device is never opened to wait on it).
class DurationProbe {
public:
    struct Probe {
        std::optional<double> seconds; // no value when the file says nothing usable
        // The header's length may be wrong and the stream's own must be measured: an
        // estimate from the bit rate (VBR MP3 without a Xing header), chained or cut Ogg
        // streams, a file (a DSS among them) shorter than its header says, a DSS of an
        // unknown codec, or a length over a day.
        bool doubtful = false;
        // The header is believed unless the stream turns out shorter: a DSS's last block is
        // padded with frames that were never recorded, a cut one lacks the frames it lost.
        bool shorter_only = false;
    };

    // Seconds, or no value when the file says nothing usable.
    static std::optional<double> seconds(const QString& path);
    // The same, with whether it can be believed; reading gives up when `keep_going` is
    // lowered or after `deadline_ms` (0: no limit).
    static Probe read(const QString& path, const std::atomic<bool>* keep_going = nullptr,
                      std::int64_t deadline_ms = 0);

    // No dictation is this long: a header saying more is measured, not believed.
    static constexpr double MAX_BELIEVED_SECONDS = 24.0 * 3600.0;
};

} // namespace orvalis
