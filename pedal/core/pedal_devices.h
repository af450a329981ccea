#pragma once

#include "base/device_key.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_profile.h"

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace orvalis {

constexpr std::uint16_t VEC_VID = 0x05F3;
constexpr std::uint16_t OLYMPUS_VID = 0x07B4;
constexpr std::uint16_t PHILIPS_VID = 0x0911;
constexpr std::uint16_t OMDS_VID = 0x33A2;
constexpr std::uint16_t VEC_INFINITY_PID = 0x00FF;
constexpr std::uint16_t PHILIPS_ACC2310_PID = 0x1844;
constexpr std::uint16_t PHILIPS_ACC2330_PID = 0x091A;
// Only HID devices of these vendors count as pedals; kept in ascending order.
constexpr std::array<std::uint16_t, 4> KNOWN_VIDS{VEC_VID, OLYMPUS_VID, PHILIPS_VID, OMDS_VID};
bool is_known_vid(std::uint16_t vendor_id);
// VEC and Philips also make keyboards and dictation microphones: of theirs only the pedals
// count. Every product of the other known vendors does.
bool is_known_pedal(std::uint16_t vendor_id, std::uint16_t product_id);

// One row of the built-in profiles: its name and its profile (no interface number).
struct BuiltinPedalProfile {
    QString name;
    PedalProfile profile;
};

// The built-in profiles, in lookup order.
const std::vector<BuiltinPedalProfile>& PEDAL_PROFILES();
// The first built-in row with these IDs, or null.
const BuiltinPedalProfile* find_builtin_profile(std::uint16_t vendor_id, std::uint16_t product_id);

// rewind [1, 4], play [1, 2], forward [1, 8]: for a pedal with no saved or built-in profile.
PedalButtons DEFAULT_BUTTONS();

// "0x7b4": an ID as shown in status texts, titles and messages.
QString hex_id(std::uint16_t id);
// A device's product string as shown to the user, "?" when it reports none.
QString product_label(const DeviceInfo& device);

// The text of the detection box for these connected pedals.
QString detection_message(const std::vector<DeviceInfo>& devices);

} // namespace orvalis
