#include "pedal/core/hid_device.h"

#include <hidapi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <mutex>

namespace orvalis {

bool HID_AVAILABLE = false;

namespace {

// hidapi keeps one unguarded global error text, written by hid_init, hid_enumerate and the
// hid_open calls; those run from several threads here (GUI, reader, capture), so they are
// serialised. Per-handle calls need no lock: a handle belongs to one thread.
std::mutex& global_mutex() {
    static std::mutex* mutex = new std::mutex; // never destroyed: used by the exit handler
    return *mutex;
}

std::atomic<int> open_handles{0};

QString from_wide(const wchar_t* text) {
    return text ? QString::fromWCharArray(text) : QString();
}

void finish_hid() {
    // A reader left running at exit may still hold its handle; the system frees it anyway,
    // and hidapi must not be torn down under it.
    if (open_handles.load() != 0)
        return;
    std::lock_guard<std::mutex> lock(global_mutex());
    hid_exit();
}

struct EnumerationDeleter {
    void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};
using Enumeration = std::unique_ptr<hid_device_info, EnumerationDeleter>;

} // namespace

QString HidError::description() const {
    // hidapi's texts are the system's, in English: the usual causes are said in French, and
    // any other text is kept after a French lead so that nothing is lost.
    const QString detail = _detail.toLower();
    const auto says = [&detail](std::initializer_list<const char*> words) {
        return std::any_of(words.begin(), words.end(),
                           [&detail](const char* w) { return detail.contains(QLatin1String(w)); });
    };
    QString cause;
    if (says({"permission denied", "operation not permitted", "access denied"}))
        cause = QString::fromUtf8("accès refusé, voir Aide → Règle udev pédalier");
    else if (says({"busy"}))
        cause = QString::fromUtf8("utilisé par un autre programme");
    else if (says({"no such", "not found", "no hid devices", "disconnected", "input/output",
                   "broken pipe"}))
        cause = QString::fromUtf8("pédalier absent ou débranché");
    else if (says({"timed out", "timeout"}))
        cause = QString::fromUtf8("le pédalier ne répond pas");

    QString lead;
    switch (_stage) {
    case Stage::Unavailable:
        return _text;
    case Stage::Closed:
        return QString::fromUtf8("pédalier fermé");
    case Stage::Open:
        lead = QString::fromUtf8("ouverture impossible");
        break;
    case Stage::ModeChange:
        lead = QString::fromUtf8("réglage impossible");
        break;
    case Stage::Read:
        lead = QString::fromUtf8("lecture impossible");
        break;
    }
    if (!cause.isEmpty())
        return lead + QStringLiteral(" : ") + cause;
    if (!_detail.isEmpty())
        return lead + QStringLiteral(" : ") + _detail;
    return lead;
}

PaddedReport pad_report(const std::vector<std::uint8_t>& report) {
    PaddedReport padded{};
    std::copy_n(report.begin(), std::min<std::size_t>(report.size(), REPORT_SIZE), padded.begin());
    return padded;
}

bool decide_hid_available() {
    static bool exit_registered = false;
    std::lock_guard<std::mutex> lock(global_mutex());
    HID_AVAILABLE = false;
    if (hid_init() != 0)
        return false;
    if (!exit_registered) {
        exit_registered = true;
        std::atexit(finish_hid);
    }
    // hidapi returns no list both for "no device" and for a failure it cannot report
    // otherwise; an empty system is no reason to switch pedal support off.
    Enumeration list(hid_enumerate(0, 0));
    HID_AVAILABLE = true;
    return true;
}

HidDevice::~HidDevice() {
    close();
}

void HidDevice::open(std::uint16_t vendor_id, std::uint16_t product_id, const QByteArray& path) {
    close();
    if (!HID_AVAILABLE)
        throw HidError(HidError::Stage::Unavailable, QStringLiteral("Module hid non disponible"));
    hid_device* handle = nullptr;
    QString error;
    {
        std::lock_guard<std::mutex> lock(global_mutex());
        handle = path.isEmpty() ? hid_open(vendor_id, product_id, nullptr)
                                : hid_open_path(path.constData());
        if (!handle)
            error = from_wide(hid_error(nullptr));
    }
    if (!handle)
        throw HidError(HidError::Stage::Open, QStringLiteral("unable to open device: ") + error,
                       error);
    _handle = handle;
    ++open_handles;
}

void HidDevice::set_nonblocking(bool nonblocking) {
    if (!_handle)
        throw HidError(HidError::Stage::Closed, QStringLiteral("device closed"));
    if (hid_set_nonblocking(_handle, nonblocking ? 1 : 0) == -1) {
        const QString error = from_wide(hid_error(_handle));
        throw HidError(HidError::Stage::ModeChange, error, error);
    }
}

std::vector<std::uint8_t> HidDevice::read(int length, int timeout_ms) {
    if (!_handle)
        throw HidError(HidError::Stage::Closed, QStringLiteral("device closed"));
    if (length <= 0)
        return {};
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
    const int count = timeout_ms > 0
                          ? hid_read_timeout(_handle, buffer.data(), buffer.size(), timeout_ms)
                          : hid_read(_handle, buffer.data(), buffer.size());
    if (count < 0) {
        const QString error = from_wide(hid_error(_handle));
        throw HidError(HidError::Stage::Read, error, error);
    }
    buffer.resize(static_cast<std::size_t>(std::min(count, length)));
    return buffer;
}

void HidDevice::close() {
    if (!_handle)
        return;
    hid_device* handle = _handle;
    _handle = nullptr;
    hid_close(handle);
    --open_handles;
}

std::vector<DeviceInfo> HidDevice::enumerate_all() {
    std::vector<DeviceInfo> devices;
    if (!HID_AVAILABLE)
        return devices;
    try {
        std::lock_guard<std::mutex> lock(global_mutex());
        Enumeration list(hid_enumerate(0, 0));
        for (const hid_device_info* entry = list.get(); entry; entry = entry->next) {
            DeviceInfo info;
            info.vendor_id = entry->vendor_id;
            info.product_id = entry->product_id;
            info.path = entry->path ? QByteArray(entry->path) : QByteArray();
            info.interface_number = entry->interface_number;
            info.usage_page = entry->usage_page;
            info.usage = entry->usage;
            if (entry->product_string)
                info.product_string = from_wide(entry->product_string);
            devices.push_back(std::move(info));
        }
    } catch (const std::exception&) {
        // Listing never fails: what was gathered stands.
    }
    return devices;
}

std::vector<HidInterfaceInfo> HidDevice::paths_for(std::uint16_t vendor_id,
                                                   std::uint16_t product_id) {
    std::vector<HidInterfaceInfo> interfaces;
    for (const auto& device : enumerate_all()) {
        if (device.vendor_id != vendor_id || device.product_id != product_id ||
            device.path.isEmpty())
            continue;
        const bool seen = std::any_of(interfaces.begin(), interfaces.end(),
                                      [&](const auto& i) { return i.path == device.path; });
        if (seen)
            continue;
        interfaces.push_back(
            {device.path, device.interface_number, device.usage_page, device.usage});
    }
    return interfaces;
}

} // namespace orvalis
