#pragma once

#include "base/pedal_action.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_profile.h"
#include "settings/app_settings.h"

#include <QObject>
#include <QString>

#include <optional>
#include <vector>

namespace orvalis {

class FootPedalWorker;

// The pedal reader's lifecycle: chooses the profile for the connected pedals, starts or
// replaces the reader, stops it with a bounded wait, and passes on what the current
// reader reports. Lives on the GUI thread.
class PedalController : public QObject {
    Q_OBJECT

public:
    // How long a reader that is replaced, or stopped for the settings dialog, is waited for.
    static constexpr unsigned long REPLACE_WAIT_MS = 3000;
    // How long it is waited for when the window closes.
    static constexpr unsigned long CLOSE_WAIT_MS = 2000;

    explicit PedalController(AppSettings& settings, QObject* parent = nullptr);
    // Stops the reader with the close wait.
    ~PedalController() override;

    // Chooses the profile and starts a reader for it, replacing the one that runs. Does
    // nothing without HID support or with pedal support switched off; with no pedal
    // connected it only says so, and a reader that runs is left running.
    void start();
    // Stops the reader and waits up to wait_ms; a reader still running then is disowned
    // and goes once its thread ends. Nothing it had queued is passed on.
    void stop(unsigned long wait_ms);

    // The settings each start reads: the window's own store.
    AppSettings& settings() const { return _settings; }
    // The current reader, or null.
    FootPedalWorker* reader() const { return _reader; }
    bool is_running() const;

    // The profile for the connected pedals: a saved profile of any of them first, then a
    // built-in one, then the default binding of the first. A damaged saved record is passed
    // over as if it were not there.
    static std::optional<PedalProfile> choose_profile(const std::vector<DeviceInfo>& connected,
                                                      const Json& saved);

signals:
    // The status to show, and whether the pedal is connected.
    void connection_changed(bool connected, const QString& text);
    void pedal_pressed(orvalis::PedalAction action);
    void pedal_released(orvalis::PedalAction action);

private:
    AppSettings& _settings;
    FootPedalWorker* _reader = nullptr;
};

} // namespace orvalis
