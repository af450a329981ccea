#pragma once

#include <QString>

#include <optional>

namespace orvalis {

// A dictation's length from what its file says about itself, without decoding it: the
// frame count libsndfile reads from the header, the container's duration through
// libavformat, or the DSS/DS2 header. Cheap enough to run over thousands of files.
class DurationProbe {
public:
    // Seconds, or no value when the file says nothing usable.
    static std::optional<double> seconds(const QString& path);
};

} // namespace orvalis
