/*
 * Polls one HID device on its own thread and emits each non-empty report, until a stop is
 * requested or an exception ends the loop.
 */
#include "pedal/core/hid_test_worker.h"

#include "pedal/core/hid_device.h"

#include <exception>
#include <vector>

namespace orvalis {

HidTestWorker::HidTestWorker(std::uint16_t vid, std::uint16_t pid, QObject* parent)
    : WorkerThread(parent), _vid(vid), _pid(pid) {}

HidTestWorker::~HidTestWorker() {
    // The thread has to end before the object goes, since run() reads its members.
    stop();
    wait();
}

void HidTestWorker::run() {
    HidDevice device;
    try {
        // By IDs alone: hidapi picks the first matching interface.
        device.open(_vid, _pid);
        device.set_nonblocking(true);
        while (!_stop_requested()) {
            const std::vector<std::uint8_t> report = device.read(REPORT_SIZE);
            if (report.empty()) {
                msleep(POLL_MS);
                continue;
            }
            // QByteArray copies the bytes, so the signal's payload outlives report, which is gone
            // after this pass.
            emit raw_data(QByteArray(reinterpret_cast<const char*>(report.data()),
                                     static_cast<qsizetype>(report.size())));
        }
    } catch (const std::exception&) {
        // The monitor just receives no further entries.
    }
    device.close();
}

} // namespace orvalis
