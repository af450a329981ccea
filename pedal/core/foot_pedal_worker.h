#pragma once

#include "base/pedal_action.h"
#include "base/worker_thread.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_profile.h"

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvalis {

// Holds one pedal open on a thread of its own, reads its input reports and turns changes
// of the bound bytes into press and release events. The changes wait in a short list that
// the GUI thread takes in one go: a device that floods reports can never queue more than a
// few changes per pedal, so a press after the flood acts at once. The press and release
// signals are emitted on the thread the worker object lives on (the GUI thread); the
// connection signal reaches receivers there as a queued event.
class FootPedalWorker : public WorkerThread {
    Q_OBJECT

public:
    // How long one read waits for a report: a press is handled as soon as it arrives, and
    // a stop is seen within this time.
    static constexpr int READ_TIMEOUT_MS = 95;
    // Pause between connection attempts.
    static constexpr int RETRY_MS = 1000;
    // Changes of one pedal kept for the GUI thread: two press-and-release cycles, so a tap
    // made while the window is busy is not lost. Beyond it the oldest cycle goes.
    static constexpr int MAX_WAITING_PER_ACTION = 4;
    // After a delivery that had to drop changes (a device flooding reports), the next one
    // waits this long, so that the flood cannot keep the GUI thread busy.
    static constexpr int FLOOD_GAP_MS = 10;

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
    // On the reader's thread: changes wait where there were none.
    void changes_waiting();

protected:
    void run() override;

private:
    // A binding of the profile the player knows; other names in a saved profile are kept
    // in the file but produce no event.
    struct Watch {
        PedalAction action;
        BindingPair pair;
    };

    struct Change {
        PedalAction action;
        bool pressed;
    };

    static std::vector<Watch> _watches_of(const PedalButtons& buttons);
    void _open_device(std::uint16_t vendor_id, std::uint16_t product_id);
    // Reads until a stop or a failure; `baseline` takes the first report as the state at
    // rest instead of a report of zeros.
    void _read_reports(bool baseline);
    void _close_device();
    // Reader's thread: one change of an action, kept for the GUI thread.
    void _post(PedalAction action, bool pressed);
    // Reader's thread: every action the reader reported held is let go.
    void _release_held();
    // GUI thread: emits what waits, unless the reader was stopped.
    void _deliver_changes();

    const PedalProfile _profile;
    const std::vector<Watch> _watches;
    const int _retry_ms;
    std::unique_ptr<HidDevice> _device;
    // Each action as the reader last reported it (by PedalAction), on the reader's thread.
    std::array<bool, 4> _held{};

    std::mutex _changes_mutex;
    std::deque<Change> _changes;
    bool _delivery_due = false;
    bool _dropped = false; // changes were dropped since the last delivery
    // GUI thread: when a flood's next delivery may come.
    QElapsedTimer _since_flooded;
    QTimer* _flood_gap = nullptr;
};

} // namespace orvalis
