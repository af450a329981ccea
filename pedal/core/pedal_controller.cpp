/*
 * Keeps at most one current reader for the pedal chosen from the connected devices and the saved
 * profiles, and passes its presses, releases and status on. start() picks the profile, retires the
 * old reader, then builds, connects and starts a new one. The reader's status sets _connected,
 * which together with _active decides whether the hotplug watch runs; a pedal it finds leads back
 * to start(). _held remembers the presses passed on, so they can be released when the reader goes
 * away.
 */
#include "pedal/core/pedal_controller.h"

#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/pedal_devices.h"

#include <utility>

namespace orvalis {

PedalController::PedalController(AppSettings& settings, QObject* parent,
                                 PedalHotplug::Source hotplug)
    : QObject(parent), _settings(settings) {
    register_pedal_action_metatype();
    _hotplug = new PedalHotplug(this, hotplug);
    _hotplug->setObjectName(QStringLiteral("pedal_hotplug"));
    connect(_hotplug, &PedalHotplug::pedal_appeared, this, &PedalController::_on_pedal_appeared);
}

PedalController::~PedalController() {
    // Whoever listened is going too.
    blockSignals(true);
    // _hotplug is a child object and is deleted only after this body, so stop() can still switch
    // its watch off.
    stop(CLOSE_WAIT_MS);
}

std::optional<PedalProfile>
PedalController::choose_profile(const std::vector<DeviceInfo>& connected, const Json& saved) {
    if (saved.is_object()) {
        // Saved records are tried for every device before any built-in row: a saved profile of the
        // second pedal wins over a built-in one of the first.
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

QString PedalController::model_name(const std::vector<DeviceInfo>& connected,
                                    const PedalProfile& profile) {
    for (const auto& device : connected) {
        if (device.vendor_id != profile.vendor_id || device.product_id != profile.product_id)
            continue;
        if (device.product_string && !device.product_string->trimmed().isEmpty())
            return device.product_string->trimmed();
        // Only the first entry with these IDs is asked; when its product string is blank, the name
        // comes from the built-in row or the IDs.
        break;
    }
    if (const auto* row = find_builtin_profile(profile.vendor_id, profile.product_id))
        return row->name;
    return QStringLiteral("VID=%1 PID=%2")
        .arg(hex_id(profile.vendor_id), hex_id(profile.product_id));
}

void PedalController::start() {
    if (!HID_AVAILABLE)
        return;
    if (!_settings.value(setting::PEDAL_ENABLED)) {
        _active = false;
        _update_watch();
        return;
    }
    // Set before the devices are listed, so that _update_watch() turns the watch on even when no
    // pedal is found below.
    _active = true;

    const auto connected = FootPedalWorker::list_devices();
    const auto profile = choose_profile(connected, _settings.value(setting::SAVED_PROFILES));
    if (!profile) {
        _connected = false;
        _update_watch();
        emit connection_changed(false, QString::fromUtf8("Aucun pédalier détecté"));
        return;
    }

    // The old reader is given its wait to end before a new one is built, and the pedals it held
    // are released before the new status goes out.
    _retire_reader(REPLACE_WAIT_MS);
    _connected = false;
    _model = model_name(connected, *profile);
    emit connection_changed(false,
                            QString::fromUtf8("Connexion pédalier… VID=%1 PID=%2")
                                .arg(hex_id(profile->vendor_id), hex_id(profile->product_id)));

    _reader = new FootPedalWorker(*profile, this);
    // Emitted on this thread, in order with the statuses, and never after a stop.
    connect(_reader, &FootPedalWorker::pedal_pressed, this, &PedalController::_pass_press);
    connect(_reader, &FootPedalWorker::pedal_released, this, &PedalController::_pass_release);
    WorkerThread::relay(
        _reader, &FootPedalWorker::connection_changed, this,
        [this](bool connected, const QString& text) { _on_reader_connection(connected, text); });
    // Started only after the connections are made, so the first status and the first press have a
    // receiver.
    _reader->start();
    // The watch stays on here, because _connected is false until the reader reports success.
    _update_watch();
}

void PedalController::stop(unsigned long wait_ms) {
    _active = false;
    _connected = false;
    _retire_reader(wait_ms);
    _update_watch();
}

void PedalController::_retire_reader(unsigned long wait_ms) {
    // _reader is already null when retire() begins, so nothing that runs during the wait can take
    // the old reader for the current one.
    WorkerThread::retire(std::exchange(_reader, nullptr), wait_ms);
    // Nothing more comes from it, not even the release of a pedal it saw held.
    _release_all();
}

void PedalController::_on_reader_connection(bool connected, const QString& text) {
    _connected = connected;
    // The reader lets its pedals go before it says so; this is for what it could not say.
    if (!connected)
        _release_all();
    // Needs the new _connected: a lost pedal turns the watch on, a successful connection turns it
    // off.
    _update_watch();
    emit connection_changed(connected, text, connected ? _model : QString());
}

void PedalController::_on_pedal_appeared() {
    if (!_active || _connected)
        return;
    const auto profile =
        choose_profile(FootPedalWorker::list_devices(), _settings.value(setting::SAVED_PROFILES));
    if (!profile)
        return;
    // A reader that waits for this very pedal opens it again by itself.
    if (_reader) {
        // Bindings and interface are compared as well as IDs, so a profile that was saved
        // differently since the reader was built causes a restart.
        const PedalProfile& current = _reader->profile();
        if (current.vendor_id == profile->vendor_id && current.product_id == profile->product_id &&
            current.hid_interface == profile->hid_interface && current.buttons == profile->buttons)
            return;
    }
    start();
}

void PedalController::_pass_press(PedalAction action) {
    // insert() reports whether the action was new; a second press of an action already held is
    // dropped.
    if (_held.insert(action).second)
        emit pedal_pressed(action);
}

void PedalController::_pass_release(PedalAction action) {
    // A release without a recorded press is dropped, so one that _release_all() has already sent
    // does not go out twice.
    if (_held.erase(action) != 0)
        emit pedal_released(action);
}

void PedalController::_release_all() {
    while (!_held.empty()) {
        const PedalAction action = *_held.begin();
        // Erased before the signal, and begin() is read afresh each round, so a slot that changes
        // _held leaves no stale iterator behind.
        _held.erase(_held.begin());
        emit pedal_released(action);
    }
}

void PedalController::_update_watch() {
    _hotplug->set_watching(_active && !_connected);
}

bool PedalController::is_running() const {
    // Tells whether the thread runs, not whether a pedal is connected: it is also true between
    // connection attempts.
    return _reader != nullptr && _reader->isRunning();
}

} // namespace orvalis
