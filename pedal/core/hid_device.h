#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

// hidapi's handle, declared as hidapi.h declares it, so that this header needs no hidapi.
struct hid_device_;
using hid_device = hid_device_;

namespace orvalis {

// The program reads at most this many bytes of an input report, and pads shorter ones
// with zeros to match bindings.
constexpr int REPORT_SIZE = 16;
using PaddedReport = std::array<std::uint8_t, REPORT_SIZE>;
PaddedReport pad_report(const std::vector<std::uint8_t>& report);

// Whether HID support is usable for this run: hid_init and a first enumeration worked.
// Decided once by decide_hid_available() at start, before any window exists.
extern bool HID_AVAILABLE;
bool decide_hid_available();

// A failure of an open, a mode change or a read. text() is the adapter's own wording with
// hidapi's text in it; description() says it to the typist, in French.
class HidError : public std::runtime_error {
public:
    enum class Stage { Unavailable, Open, Closed, ModeChange, Read };

    HidError(Stage stage, const QString& text, const QString& detail = QString())
        : std::runtime_error(text.toStdString()), _stage(stage), _text(text), _detail(detail) {}
    Stage stage() const { return _stage; }
    QString text() const { return _text; }
    // hidapi's own text, empty when it gave none.
    QString detail() const { return _detail; }
    QString description() const;

private:
    Stage _stage;
    QString _text;
    QString _detail;
};

// The fields of one enumeration entry the program uses, copied before the list is freed.
struct DeviceInfo {
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    QByteArray path;
    int interface_number = -1;
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
    std::optional<QString> product_string;
};

// One HID interface of a pedal model.
struct HidInterfaceInfo {
    QByteArray path;
    int interface = -1;
    std::uint16_t usage_page = 0;
    std::uint16_t usage = 0;
};

// Holds at most one open hidapi handle; the thread that opens it reads and closes it.
class HidDevice {
public:
    HidDevice() = default;
    ~HidDevice();
    HidDevice(const HidDevice&) = delete;
    HidDevice& operator=(const HidDevice&) = delete;

    // Opens by interface path when one is given, else the first interface of the IDs.
    void open(std::uint16_t vendor_id, std::uint16_t product_id, const QByteArray& path = {});
    void set_nonblocking(bool nonblocking);
    // One input report of at most `length` bytes; empty when none came. With timeout_ms 0
    // it never waits (the handle is non-blocking); otherwise it waits up to that long.
    std::vector<std::uint8_t> read(int length, int timeout_ms = 0);
    void close();
    bool is_open() const { return _handle != nullptr; }

    static std::vector<HidInterfaceInfo> paths_for(std::uint16_t vendor_id,
                                                   std::uint16_t product_id);
    // Every HID device, in hidapi's order; empty without HID support or when hidapi fails.
    static std::vector<DeviceInfo> enumerate_all();

private:
    hid_device* _handle = nullptr;
};

} // namespace orvalis
