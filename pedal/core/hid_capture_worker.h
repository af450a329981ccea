#pragma once

#include "base/worker_thread.h"
#include "pedal/core/hid_device.h"

#include <QByteArray>
#include <QString>

#include <cstdint>

namespace orvalis {

// Learns which byte and value a pedal produces for one action: opens every HID interface
// of the pedal at once, one reader thread each, takes a baseline of each interface at rest
// and reports the first byte that departs from it. The first interface to see a press wins.
class HidCaptureWorker : public WorkerThread {
    Q_OBJECT

public:
    static constexpr int TIMEOUT_S = 12;

    // The phases of one capture. The defaults are the program's; tests shorten them.
    struct Timing {
        int start_delay_ms = 500;
        int baseline_ms = 500;
        int detect_ms = TIMEOUT_S * 1000;
        int result_wait_ms = (TIMEOUT_S + 2) * 1000;
        int poll_ms = 20;
    };

    HidCaptureWorker(std::uint16_t vid, std::uint16_t pid, QObject* parent = nullptr);
    ~HidCaptureWorker() override;

    // stop() only lowers the running flag; the capture then ends within one poll of its
    // readers and reports nothing further.
    // Before start() only.
    void set_timing(const Timing& timing) { _timing = timing; }
    const Timing& timing() const { return _timing; }

signals:
    void captured(int index, int value, int interface);
    void capture_failed(const QString& text);
    void raw_received(const QByteArray& report, int interface);
    void status_update(const QString& text);
    // The reader of this interface has its baseline and now waits for a press.
    void detecting(int interface);

protected:
    void run() override;

private:
    struct Shared;
    void _test_path(const HidInterfaceInfo& info, Shared& shared);

    std::uint16_t _vid;
    std::uint16_t _pid;
    Timing _timing;
};

} // namespace orvalis
