/*
 * Converts pedal profiles to and from saved JSON records, and looks up or changes the button
 * bindings inside them. Reading is all or nothing: from_saved_record() passes the fields it needs
 * through device_id(), buttons_from_json() and whole_number(), and one unusable value rejects the
 * record with nullopt. Bindings are a plain list of names and pairs, so a lookup is linear and the
 * first match counts.
 */
#include "pedal/pedal_profile.h"

#include <cmath>
#include <limits>

namespace orvalis {

// True for exactly one set bit: 4 & 3 is 0, while 6 & 5 leaves 4. The sign test comes first
// because 0 would pass the bit test and value - 1 would overflow for the smallest int.
bool is_bitmask_value(int value) {
    return value > 0 && (value & (value - 1)) == 0;
}

std::optional<BindingPair> find_binding(const PedalButtons& buttons, const QString& action) {
    for (const auto& [name, pair] : buttons) {
        if (name == action)
            return pair;
    }
    return std::nullopt;
}

// Replaces the pair in place, so an existing entry keeps its position and no second entry of the
// same name is added.
void set_binding(PedalButtons& buttons, const QString& action, BindingPair pair) {
    for (auto& entry : buttons) {
        if (entry.first == action) {
            entry.second = pair;
            return;
        }
    }
    buttons.emplace_back(action, pair);
}

Json buttons_to_json(const PedalButtons& buttons) {
    Json out = Json::object();
    for (const auto& [name, pair] : buttons)
        out[name.toStdString()] = Json::array({pair.index, pair.value});
    return out;
}

namespace {

// A JSON integer that fits an int; floats such as 2.0 count when they are whole.
std::optional<long long> whole_number(const Json& value) {
    if (value.is_number_integer()) {
        // Unsigned values also count as integers here. They are compared as unsigned, since a huge
        // one read as long long could turn negative and pass the range check.
        if (value.is_number_unsigned()) {
            const auto u = value.get<unsigned long long>();
            if (u > static_cast<unsigned long long>(std::numeric_limits<int>::max()))
                return std::nullopt;
            return static_cast<long long>(u);
        }
        const auto i = value.get<long long>();
        if (i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max())
            return std::nullopt;
        return i;
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The range is checked before the cast, because converting a double that does not fit is
        // undefined. 2.0 gives 2; 2.5 and NaN give nullopt.
        if (!std::isfinite(d) || d != std::floor(d) || d < std::numeric_limits<int>::min() ||
            d > std::numeric_limits<int>::max())
            return std::nullopt;
        return static_cast<long long>(d);
    }
    return std::nullopt;
}

std::optional<std::uint16_t> device_id(const Json& value) {
    const auto n = whole_number(value);
    if (!n || *n < 0 || *n > 0xFFFF)
        return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

} // namespace

std::optional<PedalButtons> buttons_from_json(const Json& value) {
    if (!value.is_object())
        return std::nullopt;
    PedalButtons buttons;
    for (const auto& [name, pair] : value.items()) {
        // One malformed entry discards the whole map, not just that button. An empty object is
        // valid and gives no bindings.
        if (!pair.is_array() || pair.size() != 2)
            return std::nullopt;
        const auto index = whole_number(pair[0]);
        const auto byte_value = whole_number(pair[1]);
        if (!index || !byte_value)
            return std::nullopt;
        buttons.emplace_back(QString::fromStdString(name),
                             BindingPair{static_cast<int>(*index), static_cast<int>(*byte_value)});
    }
    return buttons;
}

std::optional<PedalProfile> PedalProfile::from_saved_record(const Json& record) {
    if (!record.is_object())
        return std::nullopt;
    const auto vid = record.find("vid");
    const auto pid = record.find("pid");
    const auto buttons = record.find("buttons");
    if (vid == record.end() || pid == record.end() || buttons == record.end())
        return std::nullopt;

    PedalProfile profile;
    const auto vendor = device_id(*vid);
    const auto product = device_id(*pid);
    auto bindings = buttons_from_json(*buttons);
    if (!vendor || !product || !bindings)
        return std::nullopt;
    profile.vendor_id = *vendor;
    profile.product_id = *product;
    profile.buttons = std::move(*bindings);

    const auto iface = record.find("hid_interface");
    // A missing or null interface leaves the field unset, but a value of another kind, such as a
    // string, rejects the record.
    if (iface != record.end() && !iface->is_null()) {
        const auto n = whole_number(*iface);
        if (!n)
            return std::nullopt;
        profile.hid_interface = static_cast<int>(*n);
    }
    return profile;
}

Json PedalProfile::to_saved_record(const QString& name) const {
    Json record = Json::object();
    record["name"] = name.toStdString();
    record["vid"] = vendor_id;
    record["pid"] = product_id;
    record["buttons"] = buttons_to_json(buttons);
    record["hid_interface"] = hid_interface ? Json(*hid_interface) : Json(nullptr);
    return record;
}

} // namespace orvalis
