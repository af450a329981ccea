/*
 * Keeps one pedal connected on a worker thread and turns changes in its HID reports into press and
 * release signals. The constructor filters the profile into _watches, which stays fixed for the
 * life of the object. run() opens the device and stays in _read_reports() until a stop is
 * requested; an exception from opening or reading brings it back to signal the loss, close the
 * device, pause and try again.
 */
#include "pedal/foot_pedal_worker.h"

#include "pedal/pedal_devices.h"

#include <set>

namespace orvalis {

// _watches is built from the member _profile, since the parameter has been moved from; _profile
// must therefore stay declared before _watches.
FootPedalWorker::FootPedalWorker(PedalProfile profile, QObject* parent, int retry_ms)
    : WorkerThread(parent), _profile(std::move(profile)), _watches(_watches_of(_profile.buttons)),
      _retry_ms(retry_ms) {
    register_pedal_action_metatype();
}

FootPedalWorker::~FootPedalWorker() {
    stop();
    wait();
}

std::vector<FootPedalWorker::Watch> FootPedalWorker::_watches_of(const PedalButtons& buttons) {
    std::vector<Watch> watches;
    for (const auto& [name, pair] : buttons) {
        // A byte beyond the report can never change.
        if (pair.index < 0 || pair.index >= REPORT_SIZE)
            continue;
        if (const auto action = pedal_action_from_name(name))
            watches.push_back({*action, pair});
    }
    return watches;
}

std::pair<bool, bool> FootPedalWorker::match(int prev_byte, int curr_byte, int value) {
    // If 4 counts as a bitmask, bytes 0 then 5 give (false, true); compared as a plain value they
    // give (false, false), since 5 is not 4.
    if (is_bitmask_value(value))
        return {(prev_byte & value) != 0, (curr_byte & value) != 0};
    return {prev_byte == value, curr_byte == value};
}

std::vector<DeviceInfo> FootPedalWorker::list_devices() {
    std::vector<DeviceInfo> pedals;
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (auto& device : HidDevice::enumerate_all()) {
        if (!is_known_pedal(device.vendor_id, device.product_id))
            continue;
        if (!seen.insert({device.vendor_id, device.product_id}).second)
            continue;
        pedals.push_back(std::move(device));
    }
    return pedals;
}

void FootPedalWorker::_open_device(std::uint16_t vendor_id, std::uint16_t product_id) {
    QByteArray path;
    // If no interface matches, path stays empty and open() has only the vendor and product to go
    // by.
    if (_profile.hid_interface) {
        for (const auto& iface : HidDevice::paths_for(vendor_id, product_id)) {
            if (iface.interface == *_profile.hid_interface) {
                path = iface.path;
                break;
            }
        }
    }
    _device = std::make_unique<HidDevice>();
    _device->open(vendor_id, product_id, path);
}

void FootPedalWorker::_close_device() {
    if (_device) {
        _device->close();
        _device.reset();
    }
}

void FootPedalWorker::_read_reports() {
    // Each connection starts from zeros, so a masked bit already set in the first report counts as
    // a press.
    PaddedReport previous{};
    while (!stop_requested()) {
        // Waits in the driver rather than sleeping between polls: a press is handled the
        // moment it arrives, and a resting pedal costs no wake-ups.
        const auto data = _device->read(REPORT_SIZE, READ_TIMEOUT_MS);
        if (data.empty())
            continue;
        const PaddedReport report = pad_report(data);
        for (const Watch& watch : _watches) {
            const auto index = static_cast<std::size_t>(watch.pair.index);
            const auto [was, now] = match(previous[index], report[index], watch.pair.value);
            if (was == now)
                continue;
            if (now)
                emit pedal_pressed(watch.action);
            else
                emit pedal_released(watch.action);
        }
        previous = report;
    }
}

void FootPedalWorker::run() {
    while (!stop_requested()) {
        QString error;
        try {
            _open_device(_profile.vendor_id, _profile.product_id);
            _device->set_nonblocking(true);
            emit connection_changed(true, QString::fromUtf8("Pédalier connecté"));
            _read_reports();
            // _read_reports() returns normally only on a stop, so the loop condition then ends
            // run() without a disconnection signal; failures leave it by exception.
            continue;
        } catch (const HidError& failure) {
            error = failure.text();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        emit connection_changed(false, QString::fromUtf8("Pédalier déconnecté (%1)").arg(error));
        _close_device();
        pause(_retry_ms);
    }
    _close_device();
}

} // namespace orvalis
