#pragma once

#include "base/pedal_action.h"
#include "base/worker_thread.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_profile.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvalis {

// Holds one pedal open on a thread of its own, reads its input reports and turns changes
// of the bound bytes into press and release events. Its signals carry values only and
// reach receivers on the GUI thread as queued events.
class FootPedalWorker : public WorkerThread {
    Q_OBJECT

public:
    // How long one read waits for a report: a press is handled as soon as it arrives, and
    // a stop is seen within this time.
    static constexpr int READ_TIMEOUT_MS = 95;
    // Pause between connection attempts.
    static constexpr int RETRY_MS = 1000;

    // retry_ms is the pause between connection attempts; tests that unplug and plug the
    // pedal back many times shorten it.
    explicit FootPedalWorker(PedalProfile profile, QObject* parent = nullptr,
                             int retry_ms = RETRY_MS);
    // Waits for the thread, so the object never goes while it runs.
    ~FootPedalWorker() override;

    const PedalProfile& profile() const { return _profile; }

    // (was_active, now_active) of a binding value between two states of its byte.
    static std::pair<bool, bool> match(int prev_byte, int curr_byte, int value);
    // The connected pedals: the first enumeration entry of each known (vendor, product) pair.
    static std::vector<DeviceInfo> list_devices();

signals:
    void pedal_pressed(orvalis::PedalAction action);
    void pedal_released(orvalis::PedalAction action);
    // After each connection attempt: connected, or the failure, with the text to show.
    void connection_changed(bool connected, const QString& text);

protected:
    void run() override;

private:
    // A binding of the profile the player knows; other names in a saved profile are kept
    // in the file but produce no event.
    struct Watch {
        PedalAction action;
        BindingPair pair;
    };

    static std::vector<Watch> _watches_of(const PedalButtons& buttons);
    void _open_device(std::uint16_t vendor_id, std::uint16_t product_id);
    void _read_reports();
    void _close_device();

    const PedalProfile _profile;
    const std::vector<Watch> _watches;
    const int _retry_ms;
    std::unique_ptr<HidDevice> _device;
};

} // namespace orvalis
