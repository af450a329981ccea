/*
 * Picks a pedal profile and keeps one background reader for it. start() chooses among the
 * connected devices, retires the previous reader and starts a new one, whose signals are passed on
 * as the controller's own. stop() serves both replacement and destruction, each with its own wait
 * limit.
 */
#include "pedal/pedal_controller.h"

#include "pedal/foot_pedal_worker.h"
#include "pedal/pedal_devices.h"

#include <utility>

namespace orvalis {

PedalController::PedalController(AppSettings& settings, QObject* parent)
    : QObject(parent), _settings(settings) {
    register_pedal_action_metatype();
}

PedalController::~PedalController() {
    stop(CLOSE_WAIT_MS);
}

// Tries three sources in order, each across the connected devices: a saved record, a built-in
// profile, then the first device with default buttons. A saved record for the second device thus
// beats a built-in profile for the first. A record that yields no profile is passed over, and an
// empty device list gives none.
std::optional<PedalProfile>
PedalController::choose_profile(const std::vector<DeviceInfo>& connected, const Json& saved) {
    if (saved.is_object()) {
        for (const auto& device : connected) {
            const auto record =
                saved.find(device_key(device.vendor_id, device.product_id).toStdString());
            if (record == saved.end())
                continue;
            if (auto profile = PedalProfile::from_saved_record(*record))
                return profile;
        }
    }
    for (const auto& device : connected) {
        if (const auto* row = find_builtin_profile(device.vendor_id, device.product_id))
            return row->profile;
    }
    if (connected.empty())
        return std::nullopt;
    PedalProfile profile;
    profile.vendor_id = connected.front().vendor_id;
    profile.product_id = connected.front().product_id;
    profile.buttons = DEFAULT_BUTTONS();
    return profile;
}

void PedalController::start() {
    if (!HID_AVAILABLE)
        return;
    if (!_settings.pedal_enabled())
        return;

    const auto profile =
        choose_profile(FootPedalWorker::list_devices(), _settings.saved_profiles());
    if (!profile) {
        emit connection_changed(false, QString::fromUtf8("Aucun pédalier détecté"));
        return;
    }

    stop(REPLACE_WAIT_MS);
    // Sent before the reader starts, so this text precedes whatever the reader reports.
    emit connection_changed(false,
                            QString::fromUtf8("Connexion pédalier… VID=%1 PID=%2")
                                .arg(hex_id(profile->vendor_id), hex_id(profile->product_id)));

    _reader = new FootPedalWorker(*profile, this);
    // The relays are in place before start(), so no early signal of the reader is lost.
    WorkerThread::relay(_reader, &FootPedalWorker::pedal_pressed, this,
                        [this](PedalAction action) { emit pedal_pressed(action); });
    WorkerThread::relay(_reader, &FootPedalWorker::pedal_released, this,
                        [this](PedalAction action) { emit pedal_released(action); });
    WorkerThread::relay(
        _reader, &FootPedalWorker::connection_changed, this,
        [this](bool connected, const QString& text) { emit connection_changed(connected, text); });
    _reader->start();
}

void PedalController::stop(unsigned long wait_ms) {
    // _reader is null before the wait begins, so is_running() is false from here on and a repeated
    // stop() does not retire the same reader twice.
    WorkerThread::retire(std::exchange(_reader, nullptr), wait_ms);
}

bool PedalController::is_running() const {
    return _reader != nullptr && _reader->isRunning();
}

} // namespace orvalis
