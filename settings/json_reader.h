#pragma once

#include "settings/app_settings.h"

#include <QString>

#include <optional>

namespace orvalis {

// Reads the JSON text of the settings and list files with a bound on nesting, checked as
// the parser goes: a file of nothing but "[" would otherwise take gigabytes and many
// seconds before anything could look at it, and the recursive writer and comparisons
// stay bounded. Unlike a parser callback, which makes parsing some sixty times slower,
// the bound costs nothing on ordinary files.
class JsonReader {
public:
    static constexpr int MAX_DEPTH = 256;
    // A parse error quotes the token it stopped in, which can be a whole huge string.
    static constexpr int MAX_ERROR_CHARS = 300;

    // What becomes of a value nested deeper than the bound: the whole text is refused, or
    // the value is read as null in its place (its container keeps its kind and is not
    // empty, so a rule that looks no deeper sees the same file).
    enum class Deep { Refuse, Cut };

    // The value, or no value and the reason, meant for the user, in *error.
    static std::optional<Json> parse(const char* begin, const char* end, QString* error = nullptr,
                                     Deep deep = Deep::Refuse, int max_depth = MAX_DEPTH);
};

} // namespace orvalis
