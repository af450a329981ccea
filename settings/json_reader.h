#pragma once

#include "settings/app_settings.h"

#include <QString>

#include <optional>

namespace orvalis {

// Reads the JSON text of the settings and list files. A file that nests deeper than
// MAX_DEPTH is refused as soon as the parser gets there: no program file nests half as
// deep, a file of nothing but "[" would otherwise take gigabytes and seconds per megabyte,
// and the recursive writer and comparisons stay bounded. Unlike a parser callback, which
// makes parsing some sixty times slower, the bound costs nothing on ordinary files.
class JsonReader {
public:
    static constexpr int MAX_DEPTH = 256;
    // A parse error quotes the token it stopped in, which can be a whole huge string.
    static constexpr int MAX_ERROR_CHARS = 300;

    // The value, or no value and the reason, meant for the user, in *error.
    static std::optional<Json> parse(const char* begin, const char* end, QString* error = nullptr,
                                     int max_depth = MAX_DEPTH);
};

} // namespace orvalis
