/*
 * Decides which HID devices count as pedals, supplies the built-in and default bindings, and
 * builds the texts that describe devices to the user. The table of built-in profiles is created on
 * the first call and then shared by reference; lookups return pointers into it. The other
 * functions work from their arguments and the constants alone.
 */
#include "pedal/core/pedal_devices.h"

#include <QStringList>

#include <algorithm>
#include <optional>

namespace orvalis {

bool is_known_vid(std::uint16_t vendor_id) {
    return std::find(KNOWN_VIDS.begin(), KNOWN_VIDS.end(), vendor_id) != KNOWN_VIDS.end();
}

bool is_known_pedal(std::uint16_t vendor_id, std::uint16_t product_id) {
    switch (vendor_id) {
    case VEC_VID:
        return product_id == VEC_INFINITY_PID;
    case PHILIPS_VID:
        return product_id == PHILIPS_ACC2310_PID || product_id == PHILIPS_ACC2330_PID;
    default:
        // Reached by vendors without a case of their own: any product passes if the vendor is in
        // KNOWN_VIDS. A vendor added there is therefore accepted whole unless it also gets a case
        // above. For example, 0x07B4 passes with any product, while 0x05F3 passes only with
        // 0x00FF.
        return is_known_vid(vendor_id);
    }
}

namespace {

BuiltinPedalProfile row(const char* name, std::uint16_t vid, std::uint16_t pid, BindingPair rewind,
                        BindingPair play, BindingPair forward,
                        std::optional<BindingPair> finish_next = std::nullopt) {
    PedalProfile profile;
    profile.vendor_id = vid;
    profile.product_id = pid;
    // The order of this list is the order in which the actions are evaluated. hid_interface is
    // left unset.
    profile.buttons = {{QStringLiteral("rewind"), rewind},
                       {QStringLiteral("play"), play},
                       {QStringLiteral("forward"), forward}};
    if (finish_next)
        profile.buttons.emplace_back(QStringLiteral("finish_next"), *finish_next);
    return {QString::fromUtf8(name), profile};
}

} // namespace

const std::vector<BuiltinPedalProfile>& PEDAL_PROFILES() {
    // Built once, with initialisation that C++ makes thread-safe, and const afterwards, so
    // pointers to its rows stay valid until the program ends. The pairs are {byte index, value},
    // and all values here are single bits, so pedals can be held together: with {1, 4} for rewind
    // and {1, 2} for play, a byte 1 of 6 means both are down.
    static const std::vector<BuiltinPedalProfile> rows{
        row("RS27H/N", OLYMPUS_VID, 0x0110, {1, 4}, {1, 2}, {1, 8}),
        row("RS28H/N", OLYMPUS_VID, 0x0111, {1, 4}, {1, 2}, {1, 8}),
        row("RS28H (0x0218)", OLYMPUS_VID, 0x0218, {1, 1}, {1, 2}, {1, 4}),
        row("RS31H/N", OLYMPUS_VID, 0x0112, {1, 4}, {1, 2}, {1, 8}),
        row("OM RS Series (0x33A2)", OMDS_VID, 0x0293, {1, 4}, {1, 2}, {1, 8}),
        // Left, centre, right in the first byte of a 2-byte report.
        row("VEC Infinity IN-USB-2/3", VEC_VID, VEC_INFINITY_PID, {0, 1}, {0, 2}, {0, 4}),
        // The ACC2320 shares the ACC2310's ID and adds a fourth pedal on bit 3, as the
        // ACC2330 does; on a three-pedal model that bit never sets.
        row("Philips ACC2310/ACC2320", PHILIPS_VID, PHILIPS_ACC2310_PID, {0, 1}, {0, 2}, {0, 4},
            BindingPair{0, 8}),
        row("Philips ACC2330", PHILIPS_VID, PHILIPS_ACC2330_PID, {0, 1}, {0, 2}, {0, 4},
            BindingPair{0, 8}),
    };
    return rows;
}

const BuiltinPedalProfile* find_builtin_profile(std::uint16_t vendor_id, std::uint16_t product_id) {
    for (const auto& r : PEDAL_PROFILES()) {
        // Both IDs must match. The pointer refers to the shared table, so the caller must not
        // delete it.
        if (r.profile.vendor_id == vendor_id && r.profile.product_id == product_id)
            return &r;
    }
    return nullptr;
}

PedalButtons DEFAULT_BUTTONS() {
    return {{QStringLiteral("rewind"), {1, 4}},
            {QStringLiteral("play"), {1, 2}},
            {QStringLiteral("forward"), {1, 8}}};
}

QString hex_id(std::uint16_t id) {
    // Lower case and without padding: 0x0110 becomes "0x110" and 0x33A2 becomes "0x33a2".
    return QStringLiteral("0x") + QString::number(id, 16);
}

QString product_label(const DeviceInfo& device) {
    // An empty product string tells the user no more than a missing one.
    if (!device.product_string || device.product_string->trimmed().isEmpty())
        return QStringLiteral("?");
    return *device.product_string;
}

QString detection_message(const std::vector<DeviceInfo>& devices) {
    if (devices.empty()) {
        QStringList vids;
        for (const auto vid : KNOWN_VIDS)
            vids << hex_id(vid);
        return QString::fromUtf8("Aucun périphérique détecté (VIDs : %1).\n\nVérifiez :\n"
                                 "• Le câble USB du pédalier\n"
                                 "• Les règles udev (Aide → Règle udev pédalier)")
            .arg(vids.join(QStringLiteral(", ")));
    }
    QStringList lines;
    for (const auto& device : devices) {
        // arg() with several strings fills all markers in one pass, so a product string that
        // happens to contain "%2" is shown as it is.
        lines << QString::fromUtf8("  • %1 — VID=%2 PID=%3")
                     .arg(product_label(device), hex_id(device.vendor_id),
                          hex_id(device.product_id));
    }
    // The count is turned into a string first so that this too is a single pass; chained calls
    // would also replace markers found inside the joined lines.
    return QString::fromUtf8("%1 périphérique(s) trouvé(s) :\n\n%2")
        .arg(QString::number(devices.size()), lines.join(QLatin1Char('\n')));
}

} // namespace orvalis
