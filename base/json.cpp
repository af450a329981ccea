/*
 * Narrows a JSON number to int by checking its range in the wide type it is stored in, before any
 * cast.
 */
#include "base/json.h"

#include <cmath>
#include <cstdint>
#include <limits>

namespace orvalis {

std::optional<int> json_to_int(const Json& value, bool whole_floats) {
    constexpr auto min = std::numeric_limits<int>::min();
    constexpr auto max = std::numeric_limits<int>::max();
    // Must come first: is_number_integer() is also true for unsigned values, and one above int64's
    // maximum would turn negative there.
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v <= static_cast<std::uint64_t>(max))
            return static_cast<int>(v);
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto v = value.get<std::int64_t>();
        if (v >= min && v <= max)
            return static_cast<int>(v);
        return std::nullopt;
    }
    if (whole_floats && value.is_number_float()) {
        const double d = value.get<double>();
        // With whole_floats, 2.0 gives 2, while 2.5 and 1e10 give no value.
        if (std::isfinite(d) && d == std::floor(d) && d >= min && d <= max)
            return static_cast<int>(d);
    }
    return std::nullopt;
}

} // namespace orvalis
