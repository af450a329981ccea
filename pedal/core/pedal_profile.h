#pragma once

#include "settings/app_settings.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace orvalis {

// [byte index, value] within a 16-byte input report. A value that is a power of two is a
// bit mask ("bitmask"); any other value must equal the whole byte ("valeur").
struct BindingPair {
    int index = 0;
    int value = 0;

    bool operator==(const BindingPair& o) const { return index == o.index && value == o.value; }
    bool operator!=(const BindingPair& o) const { return !(*this == o); }
};

// Action name to binding pair, in the order the actions are evaluated.
using PedalButtons = std::vector<std::pair<QString, BindingPair>>;

// True for 1, 2, 4, … 128 and any other power of two: the binding is read as a bit mask.
bool is_bitmask_value(int value);

// The binding of an action, or none.
std::optional<BindingPair> find_binding(const PedalButtons& buttons, const QString& action);
// Replaces the action's binding in place, or appends it when the action is new.
void set_binding(PedalButtons& buttons, const QString& action, BindingPair pair);

// {"rewind": [1, 4], …} as stored in a saved profile record.
Json buttons_to_json(const PedalButtons& buttons);
// None unless the value is an object whose every member is an array of two integers.
std::optional<PedalButtons> buttons_from_json(const Json& value);

// The profile a pedal reader is built with.
struct PedalProfile {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    PedalButtons buttons;
    std::optional<int> hid_interface;

    // A saved profile record ({"name", "vid", "pid", "buttons", "hid_interface"}); none when
    // vid, pid or buttons is missing or of the wrong kind, or hid_interface is neither null
    // nor a whole number, so that a damaged record never reaches the reader.
    static std::optional<PedalProfile> from_saved_record(const Json& record);
    // The record saved under the pedal's key, in that member order; hid_interface is null
    // when the profile has none.
    Json to_saved_record(const QString& name) const;
};

} // namespace orvalis
