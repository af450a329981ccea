#pragma once

#include "base/pedal_action.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_hotplug.h"
#include "pedal/core/pedal_profile.h"
#include "settings/app_settings.h"

#include <QObject>
#include <QString>

#include <optional>
#include <set>
#include <vector>

namespace orvalis {

class FootPedalWorker;

// The pedal reader's lifecycle: chooses the profile for the connected pedals, starts or
// replaces the reader, stops it with a bounded wait, and passes on what the current
// reader reports. While no pedal is connected it watches for one to be plugged in. Every
// pedal it passed on as pressed is released when its reader stops or loses the pedal.
// Lives on the GUI thread.
class PedalController : public QObject {
    Q_OBJECT

public:
    // How long a reader that is replaced, or stopped for the settings dialog, is waited for.
    static constexpr unsigned long REPLACE_WAIT_MS = 3000;
    // How long it is waited for when the window closes.
    static constexpr unsigned long CLOSE_WAIT_MS = 2000;

    // `hotplug` is how pedals plugged in later are found: udev where it can be watched.
    explicit PedalController(AppSettings& settings, QObject* parent = nullptr,
                             PedalHotplug::Source hotplug = PedalHotplug::Source::Udev);
    // Stops the reader with the close wait, and passes nothing on.
    ~PedalController() override;

    // Chooses the profile and starts a reader for it, replacing the one that runs. Does
    // nothing without HID support or with pedal support switched off; with no pedal
    // connected it only says so, and a reader that runs is left running.
    void start();
    // Stops the reader and waits up to wait_ms; a reader still running then is disowned
    // and goes once its thread ends. Nothing it had queued is passed on; the pedals it had
    // reported held are released. No pedal plugged in is looked for until the next start.
    void stop(unsigned long wait_ms);

    // The settings each start reads: the window's own store.
    AppSettings& settings() const { return _settings; }
    // The current reader, or null.
    FootPedalWorker* reader() const { return _reader; }
    bool is_running() const;
    // What watches for pedals plugged in.
    PedalHotplug* hotplug() const { return _hotplug; }

    // The profile for the connected pedals: a saved profile of any of them first, then a
    // built-in one, then the default binding of the first. A damaged saved record is passed
    // over as if it were not there.
    static std::optional<PedalProfile> choose_profile(const std::vector<DeviceInfo>& connected,
                                                      const Json& saved);
    // The name the typist knows the profile's pedal by: its product string, else the
    // built-in profile's name, else its IDs.
    static QString model_name(const std::vector<DeviceInfo>& connected,
                              const PedalProfile& profile);

signals:
    // The status to show, whether the pedal is connected, and then the pedal's model.
    void connection_changed(bool connected, const QString& text, const QString& model = {});
    void pedal_pressed(orvalis::PedalAction action);
    void pedal_released(orvalis::PedalAction action);

private:
    void _retire_reader(unsigned long wait_ms);
    void _on_reader_connection(bool connected, const QString& text);
    void _on_pedal_appeared();
    void _pass_press(PedalAction action);
    void _pass_release(PedalAction action);
    void _release_all();
    void _update_watch();

    AppSettings& _settings;
    FootPedalWorker* _reader = nullptr;
    PedalHotplug* _hotplug = nullptr;
    // Between a start and a stop: pedals plugged in are looked for while none is connected.
    bool _active = false;
    bool _connected = false;
    QString _model;
    // What was passed on as pressed and not yet released.
    std::set<PedalAction> _held;
};

} // namespace orvalis
