#include "pedal/core/foot_pedal_worker.h"

#include "pedal/core/pedal_devices.h"

#include <algorithm>
#include <set>

namespace orvalis {

FootPedalWorker::FootPedalWorker(PedalProfile profile, QObject* parent, int retry_ms)
    : WorkerThread(parent), _profile(std::move(profile)), _watches(_watches_of(_profile.buttons)),
      _retry_ms(retry_ms) {
    register_pedal_action_metatype();
    // The worker object lives on the thread that made it: the changes are emitted there.
    connect(this, &FootPedalWorker::changes_waiting, this, &FootPedalWorker::_deliver_changes,
            Qt::QueuedConnection);
    _flood_gap = new QTimer(this);
    _flood_gap->setSingleShot(true);
    connect(_flood_gap, &QTimer::timeout, this, &FootPedalWorker::_deliver_changes);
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

void FootPedalWorker::_post(PedalAction action, bool pressed) {
    _held[static_cast<std::size_t>(action)] = pressed;
    {
        std::lock_guard<std::mutex> lock(_changes_mutex);
        const auto of_action = [action](const Change& c) { return c.action == action; };
        if (std::count_if(_changes.begin(), _changes.end(), of_action) >= MAX_WAITING_PER_ACTION) {
            // The oldest press and release of this pedal cancel out: the state it ends in,
            // and the order of the others, stay as they were.
            for (int removed = 0; removed < 2; ++removed)
                _changes.erase(std::find_if(_changes.begin(), _changes.end(), of_action));
            _dropped = true;
        }
        _changes.push_back({action, pressed});
        if (std::exchange(_delivery_due, true))
            return;
    }
    emit changes_waiting();
}

void FootPedalWorker::_release_held() {
    for (std::size_t i = 0; i < _held.size(); ++i) {
        if (_held[i])
            _post(static_cast<PedalAction>(i), false);
    }
}

void FootPedalWorker::_deliver_changes() {
    if (_since_flooded.isValid() && !_since_flooded.hasExpired(FLOOD_GAP_MS)) {
        // Still due: the reader adds to what waits without asking again.
        _flood_gap->start(static_cast<int>(
            FLOOD_GAP_MS - std::min<qint64>(_since_flooded.elapsed(), FLOOD_GAP_MS)));
        return;
    }
    std::deque<Change> changes;
    bool dropped = false;
    {
        std::lock_guard<std::mutex> lock(_changes_mutex);
        changes.swap(_changes);
        _delivery_due = false;
        dropped = std::exchange(_dropped, false);
    }
    if (dropped)
        _since_flooded.start();
    else
        _since_flooded.invalidate();
    for (const Change& change : changes) {
        // A stopped reader's owner has let its pedals go already.
        if (_stop_requested())
            return;
        if (change.pressed)
            emit pedal_pressed(change.action);
        else
            emit pedal_released(change.action);
    }
}

void FootPedalWorker::_read_reports(bool baseline) {
    PaddedReport previous{};
    while (!_stop_requested()) {
        // Waits in the driver rather than sleeping between polls: a press is handled the
        // moment it arrives, and a resting pedal costs no wake-ups.
        const auto data = _device->read(REPORT_SIZE, READ_TIMEOUT_MS);
        if (data.empty())
            continue;
        const PaddedReport report = pad_report(data);
        if (std::exchange(baseline, false)) {
            previous = report;
            continue;
        }
        for (const Watch& watch : _watches) {
            const auto index = static_cast<std::size_t>(watch.pair.index);
            const auto [was, now] = match(previous[index], report[index], watch.pair.value);
            // A pedal held across a reopen was let go already: its release is no change.
            if (was != now && _held[static_cast<std::size_t>(watch.action)] != now)
                _post(watch.action, now);
        }
        previous = report;
    }
}

void FootPedalWorker::run() {
    // The first connection starts from a report at rest, so a pedal held while the reader
    // starts counts as pressed. After a failure every held pedal was let go, and the first
    // report of the new connection is the state the pedal is in, not a change.
    bool reopened = false;
    while (!_stop_requested()) {
        QString error;
        try {
            _open_device(_profile.vendor_id, _profile.product_id);
            _device->set_nonblocking(true);
            emit connection_changed(true, QString::fromUtf8("Pédalier connecté"));
            _read_reports(reopened);
            continue;
        } catch (const HidError& failure) {
            error = failure.description();
        } catch (const std::exception& failure) {
            error = QString::fromUtf8(failure.what());
        }
        _release_held();
        reopened = true;
        emit connection_changed(false, QString::fromUtf8("Pédalier déconnecté (%1)").arg(error));
        _close_device();
        _pause(_retry_ms);
    }
    _close_device();
}

} // namespace orvalis
