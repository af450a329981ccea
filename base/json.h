#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace orvalis {

// Member order kept as read and written: the settings and list files keep their layout.
using Json = nlohmann::ordered_json;

// The value as an int, or no value when it is not a JSON integer within int's range. With
// `whole_floats`, a float without fraction (2.0) counts as its integer.
std::optional<int> json_to_int(const Json& value, bool whole_floats = false);

} // namespace orvalis
