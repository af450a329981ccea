/*
 * Looks up and changes bindings in a pedal's button list, and converts profiles to and from their
 * saved JSON form. Reading is all or nothing: each check hands an empty optional up to
 * from_saved_record(), which then returns no profile rather than a partial one. The name is
 * written into the record but not read back, as PedalProfile has no field for it.
 */
#include "pedal/core/pedal_profile.h"

namespace orvalis {

bool is_bitmask_value(int value) {
    // value & (value - 1) clears the lowest set bit, so nothing is left of a power of two: 8 & 7
    // is 0, but 6 & 5 is 4. Zero would pass that test, hence the first condition, which also keeps
    // negative values out of the subtraction.
    return value > 0 && (value & (value - 1)) == 0;
}

std::optional<BindingPair> find_binding(const PedalButtons& buttons, const QString& action) {
    for (const auto& [name, pair] : buttons) {
        if (name == action)
            return pair;
    }
    return std::nullopt;
}

void set_binding(PedalButtons& buttons, const QString& action, BindingPair pair) {
    for (auto& entry : buttons) {
        if (entry.first == action) {
            // Changed in place so that the action keeps its position, and with it its turn in the
            // evaluation order.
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

std::optional<std::uint16_t> device_id(const Json& value) {
    const auto n = json_to_int(value, true);
    // Checked before the cast, which would wrap silently: 65536 would become ID 0.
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
        // One malformed entry rejects the whole object. An empty object is valid and gives an
        // empty list, which differs from none.
        if (!pair.is_array() || pair.size() != 2)
            return std::nullopt;
        const auto index = json_to_int(pair[0], true);
        const auto byte_value = json_to_int(pair[1], true);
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
    // Must come before the iterators are dereferenced below, since end() refers to no value.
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
    // A missing member and an explicit null both mean that no interface is set; a value that is
    // present but not an integer rejects the record.
    if (iface != record.end() && !iface->is_null()) {
        const auto n = json_to_int(*iface, true);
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
    // Written as null rather than left out; from_saved_record() reads it back as no interface.
    record["hid_interface"] = hid_interface ? Json(*hid_interface) : Json(nullptr);
    return record;
}

} // namespace orvalis
