/*
 * Finds out which report byte a pedal changes when it is pressed. The worker thread pauses
 * briefly, lists the interfaces of the chosen device and gives each one a reader thread with its
 * own device handle. A reader first learns the interface's resting state, then looks for a byte
 * that leaves it, and hands its find to the worker through a locked queue. The worker waits for
 * the first entry or a deadline, stops and joins the readers, and only then emits the outcome.
 */
#include "pedal/core/hid_capture_worker.h"

#include "pedal/core/pedal_devices.h"

#include <QStringList>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace orvalis {

namespace {

using Clock = std::chrono::steady_clock;

QByteArray to_bytes(const PaddedReport& report) {
    // This constructor copies the bytes, so the array stays valid in a queued signal after the
    // report is gone.
    return QByteArray(reinterpret_cast<const char*>(report.data()),
                      static_cast<qsizetype>(report.size()));
}

} // namespace

// The result queue of the readers (several writers, the worker takes the first entry only)
// and the stop event they share with the worker.
struct HidCaptureWorker::Shared {
    struct Result {
        int index;
        int value;
        int interface;
    };

    std::mutex mutex;
    std::condition_variable ready;
    std::deque<Result> results;
    std::atomic<bool> stop{false};

    void put(const Result& result) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(result);
        }
        // Notified after the lock is released, so the woken worker can take the mutex at once.
        ready.notify_all();
    }
};

HidCaptureWorker::HidCaptureWorker(std::uint16_t vid, std::uint16_t pid, QObject* parent)
    : WorkerThread(parent), _vid(vid), _pid(pid) {}

HidCaptureWorker::~HidCaptureWorker() {
    // An owner that forgot to wait must not leave readers pointing at a dead worker.
    stop();
    wait();
}

void HidCaptureWorker::run() {
    const int delay_steps = 10;
    for (int i = 0; i < delay_steps; ++i) {
        if (_stop_requested()) {
            return;
        }
        // With the default 500 ms this sleeps ten times 50 ms, so a stop is seen after one step.
        // The division is whole: a delay under 10 ms becomes no pause.
        QThread::msleep(static_cast<unsigned long>(_timing.start_delay_ms / delay_steps));
    }
    if (_stop_requested()) {
        return;
    }

    const std::vector<HidInterfaceInfo> interfaces = HidDevice::paths_for(_vid, _pid);
    if (interfaces.empty()) {
        emit capture_failed(QStringLiteral("Aucune interface trouvée pour VID=%1 PID=%2\n"
                                           "Vérifiez les règles udev et la connexion USB.")
                                .arg(hex_id(_vid), hex_id(_pid)));
        return;
    }

    QStringList names;
    for (const HidInterfaceInfo& info : interfaces) {
        names << QStringLiteral("iface %1").arg(info.interface);
    }
    emit status_update(QStringLiteral("Appuyez sur la pédale…\n(%1)").arg(names.join(", ")));

    // Lives on this stack frame while the readers hold a reference to it, so every path from here
    // on must join them before returning.
    Shared shared;
    std::vector<std::thread> readers;
    readers.reserve(interfaces.size());
    for (const HidInterfaceInfo& info : interfaces) {
        readers.emplace_back([this, info, &shared] { _test_path(info, shared); });
    }

    // Waits in short slices so that a stop is seen within one poll, not at the deadline.
    std::optional<Shared::Result> result;
    // By default 14000 ms, longer than a reader's 500 ms baseline plus 12000 ms detection. Readers
    // that fail post nothing, so even if all do, the wait lasts until this deadline.
    const auto deadline = Clock::now() + std::chrono::milliseconds(_timing.result_wait_ms);
    {
        std::unique_lock<std::mutex> lock(shared.mutex);
        while (shared.results.empty() && !_stop_requested() && Clock::now() < deadline) {
            const auto slice =
                std::min(deadline, Clock::now() + std::chrono::milliseconds(_timing.poll_ms));
            // Releases the mutex while waiting, which lets a reader post. A stop request does not
            // notify, hence the slice.
            shared.ready.wait_until(lock, slice);
        }
        if (!shared.results.empty()) {
            result = shared.results.front();
        }
    }

    // Must come before the joins, or they would last until the readers' detection time runs out.
    shared.stop = true;
    // The readers emit through this worker, so none may outlive its run.
    for (std::thread& reader : readers) {
        reader.join();
    }

    // A stop also discards a result already found.
    if (_stop_requested()) {
        return;
    }
    if (result) {
        emit captured(result->index, result->value, result->interface);
    } else {
        emit capture_failed(QStringLiteral("Délai dépassé — aucune touche détectée.\n\n"
                                           "Causes possibles :\n"
                                           "• Règle udev non appliquée (rebrancher le pédalier)\n"
                                           "• Mauvais VID/PID sélectionné\n"
                                           "• Interface non supportée"));
    }
}

void HidCaptureWorker::_test_path(const HidInterfaceInfo& info, Shared& shared) {
    HidDevice device;
    try {
        device.open(_vid, _pid, info.path);
        device.set_nonblocking(true);
    } catch (const std::exception&) {
        // This interface takes no part.
        device.close();
        return;
    }

    const auto poll = std::chrono::milliseconds(_timing.poll_ms);
    const auto stopped = [this, &shared] { return shared.stop.load() || _stop_requested(); };
    // One padded report, shown as raw bytes, or none when nothing was waiting.
    const auto next_report = [&]() -> std::optional<PaddedReport> {
        // Read without a timeout, so the sleep below is what paces the polling.
        const std::vector<std::uint8_t> data = device.read(REPORT_SIZE);
        if (data.empty()) {
            std::this_thread::sleep_for(poll);
            return std::nullopt;
        }
        const PaddedReport report = pad_report(data);
        emit raw_received(to_bytes(report), info.interface);
        return report;
    };
    try {
        PaddedReport baseline{};
        std::optional<PaddedReport> last;
        const auto baseline_end = Clock::now() + std::chrono::milliseconds(_timing.baseline_ms);
        while (Clock::now() < baseline_end && !stopped()) {
            // The latest report wins; an interface that stays silent keeps the baseline of zeros.
            if (auto report = next_report())
                last = report;
        }
        if (last) {
            baseline = *last;
        }
        if (!stopped()) {
            emit detecting(info.interface);
        }

        const auto detect_end = Clock::now() + std::chrono::milliseconds(_timing.detect_ms);
        while (Clock::now() < detect_end && !stopped()) {
            const auto report = next_report();
            if (!report)
                continue;
            for (int i = 0; i < REPORT_SIZE; ++i) {
                const std::uint8_t byte = (*report)[static_cast<std::size_t>(i)];
                // With a resting byte of 1, a report of 5 is captured as the whole value 5, while
                // 0 is ignored as a release. If several bytes differ, the lowest index is taken.
                if (byte != 0 && byte != baseline[static_cast<std::size_t>(i)]) {
                    // Ends the other readers early. Two may still post at nearly the same time,
                    // which is harmless since only the front entry is used.
                    shared.stop = true;
                    shared.put({i, byte, info.interface});
                    device.close();
                    return;
                }
            }
        }
    } catch (const std::exception&) {
        // A failed read ends this reader only.
    }
    device.close();
}

} // namespace orvalis
