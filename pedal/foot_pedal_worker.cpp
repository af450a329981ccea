#include "pedal/foot_pedal_worker.h"

#include "pedal/pedal_devices.h"

#include <algorithm>
#include <array>
#include <set>

namespace orvalis {

FootPedalWorker::FootPedalWorker(PedalProfile profile, QObject* parent, int retry_ms)
    : QThread(parent), _profile(std::move(profile)), _retry_ms(retry_ms) {}

FootPedalWorker::~FootPedalWorker() {
    stop();
    wait();
}

void FootPedalWorker::stop() {
    _stop_requested = true;
    _running = false;
}

std::pair<bool, bool> FootPedalWorker::_match(int prev_byte, int curr_byte, int value) {
    if (is_bitmask_value(value))
        return {(prev_byte & value) != 0, (curr_byte & value) != 0};
    return {prev_byte == value, curr_byte == value};
}

std::vector<DeviceInfo> FootPedalWorker::list_devices() {
    std::vector<DeviceInfo> pedals;
    std::set<std::pair<std::uint16_t, std::uint16_t>> seen;
    for (auto& device : HidDevice::enumerate_all()) {
        if (!is_known_vid(device.vendor_id))
            continue;
        if (!seen.insert({device.vendor_id, device.product_id}).second)
            continue;
        pedals.push_back(std::move(device));
    }
    return pedals;
}

void FootPedalWorker::_open_device(std::uint16_t vendor_id, std::uint16_t product_id) {
    QByteArray path;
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

void FootPedalWorker::_pause(int ms) {
    constexpr int slice = 20;
    for (int left = ms; left > 0 && _running; left -= slice)
        msleep(static_cast<unsigned long>(std::min(slice, left)));
}

void FootPedalWorker::_read_reports() {
    std::array<int, REPORT_SIZE> previous{};
    while (_running) {
        const auto data = _device->read(REPORT_SIZE);
        if (data.empty()) {
            msleep(POLL_MS);
            continue;
        }
        std::array<int, REPORT_SIZE> report{};
        std::copy(data.begin(), data.begin() + std::min<std::size_t>(data.size(), REPORT_SIZE),
                  report.begin());
        for (const auto& [action, pair] : _profile.buttons) {
            if (pair.index < 0 || pair.index >= REPORT_SIZE)
                continue;
            const auto [was, now] = _match(previous[pair.index], report[pair.index], pair.value);
            if (was == now)
                continue;
            if (now)
                emit pedal_pressed(action);
            else
                emit pedal_released(action);
        }
        previous = report;
    }
}

void FootPedalWorker::run() {
    _running = true;
    // stop() may have come before this thread began; it must not be undone.
    if (_stop_requested)
        _running = false;

    while (_running) {
        try {
            _open_device(_profile.vendor_id, _profile.product_id);
            _device->set_nonblocking(true);
            emit device_status(QString::fromUtf8("Pédalier connecté"));
            _read_reports();
        } catch (const HidError& error) {
            emit device_status(QString::fromUtf8("Pédalier déconnecté (%1)").arg(error.text()));
            _close_device();
            _pause(_retry_ms);
        } catch (const std::exception& error) {
            emit device_status(
                QString::fromUtf8("Pédalier déconnecté (%1)").arg(QString::fromUtf8(error.what())));
            _close_device();
            _pause(_retry_ms);
        }
    }
    _close_device();
}

} // namespace orvalis
