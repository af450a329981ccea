#pragma once

#include "pedal/hid_device.h"
#include "pedal/pedal_profile.h"

#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace orvalis {

// Holds one pedal open on a thread of its own, polls its input reports and turns changes
// of the bound bytes into press and release events named by action. Its signals carry
// values only and reach receivers on the GUI thread as queued events.
class FootPedalWorker : public QThread {
    Q_OBJECT

public:
    static constexpr int REPORT_SIZE = 16;
    // Sleep between polls when no report was waiting.
    static constexpr int POLL_MS = 10;
    // Pause between connection attempts.
    static constexpr int RETRY_MS = 1000;

    // retry_ms is the pause between connection attempts; tests that unplug and plug the
    // pedal back many times shorten it.
    explicit FootPedalWorker(PedalProfile profile, QObject* parent = nullptr,
                             int retry_ms = RETRY_MS);
    // Waits for the thread, so the object never goes while it runs.
    ~FootPedalWorker() override;

    const PedalProfile& profile() const { return _profile; }

    // Asks the reader to end and returns at once; the caller waits for the thread.
    void stop();

    // (was_active, now_active) of a binding value between two states of its byte.
    static std::pair<bool, bool> _match(int prev_byte, int curr_byte, int value);
    // The connected pedals: the first enumeration entry of each known (vendor, product) pair.
    static std::vector<DeviceInfo> list_devices();

signals:
    void pedal_pressed(const QString& action);
    void pedal_released(const QString& action);
    void device_status(const QString& msg);

protected:
    void run() override;

private:
    void _open_device(std::uint16_t vendor_id, std::uint16_t product_id);
    void _read_reports();
    void _close_device();
    // Sleeps up to ms, ending early once the flag is down.
    void _pause(int ms);

    const PedalProfile _profile;
    const int _retry_ms;
    std::atomic<bool> _running{false};
    // Remembers a stop that came before run() raised the flag.
    std::atomic<bool> _stop_requested{false};
    std::unique_ptr<HidDevice> _device;
};

} // namespace orvalis
