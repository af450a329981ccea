// How quickly a pedal press reaches the GUI thread, and what the reader costs while the
// pedal rests. The pedal is the scripted stand-in; the adapter, the reader thread and the
// queued delivery are the program's own.
#include "pedal/foot_pedal_worker.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_devices.h"
#include "support/fake_hidapi.h"

#include <QCoreApplication>
#include <QTimer>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

using namespace orvalis;
namespace fake = orvalis::fake_hid;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int PRESSES = 1000;
constexpr int IDLE_SECONDS = 10;

// The CPU time a clock has counted since its thread began; only the difference of two readings is
// of use here. The clock may belong to another thread than the caller's.
double thread_cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Nearest rank, with p from 0 to 1, on a copy, so the caller's order is kept. With 1000 values, p
// = 0.99 gives 989.51, so index 989, and p = 1 gives the last. The values must not be empty.
double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[rank];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    fake::reset();
    if (!decide_hid_available()) {
        std::fprintf(stderr, "HID support could not be set up\n");
        return 1;
    }
    const QByteArray path = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"))[0];

    PedalProfile profile;
    profile.vendor_id = OLYMPUS_VID;
    profile.product_id = 0x0111;
    profile.buttons = DEFAULT_BUTTONS();
    FootPedalWorker reader(profile);

    // QThread emits started from the new thread, and the direct connection runs the lambda there.
    // A queued one would run on the main thread and store the wrong thread's id.
    std::atomic<pthread_t> reader_thread{};
    QObject::connect(
        &reader, &QThread::started, &reader, [&] { reader_thread = pthread_self(); },
        Qt::DirectConnection);

    // The GUI side: notes when each event arrives and tells the driver.
    std::mutex mutex;
    std::condition_variable arrived;
    // Presses and releases together, guarded by the mutex like sent and delays_ms.
    int events = 0;
    Clock::time_point sent;
    std::vector<double> delays_ms;
    delays_ms.reserve(PRESSES);
    // Lives on the main thread, so signals emitted by the reader thread are queued to the event
    // loop, and the delay includes that delivery.
    QObject gui;
    QObject::connect(&reader, &FootPedalWorker::pedal_pressed, &gui, [&](PedalAction) {
        // Taken before the lock, so that a wait for the mutex is not counted as delay.
        const auto now = Clock::now();
        std::lock_guard<std::mutex> lock(mutex);
        delays_ms.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
        ++events;
        arrived.notify_all();
    });
    QObject::connect(&reader, &FootPedalWorker::pedal_released, &gui, [&](PedalAction) {
        std::lock_guard<std::mutex> lock(mutex);
        ++events;
        arrived.notify_all();
    });
    // Set through the event loop, so the driver gets past its first wait only once app.exec()
    // runs.
    std::atomic<bool> connected{false};
    QObject::connect(&reader, &FootPedalWorker::connection_changed, &gui,
                     [&](bool is_connected, const QString&) { connected = is_connected; });

    double idle_cpu_s = 0;
    std::thread driver([&] {
        while (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // Idle: the pedal rests, the reader polls.
        clockid_t clock{};
        // The id is there by now, since started is emitted before the thread's run() begins. The
        // clock is valid only while that thread lives, so the reader is stopped after the driver
        // is done.
        pthread_getcpuclockid(reader_thread.load(), &clock);
        const double before = thread_cpu_seconds(clock);
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        idle_cpu_s = thread_cpu_seconds(clock) - before;

        // Presses at random moments, so that they fall anywhere within the reader's poll.
        std::mt19937 random(1972);
        // The seed is fixed, so every run of the bench makes the same pauses, of 0 to 20 ms.
        std::uniform_int_distribution<int> pause_us(0, 20000);
        for (int i = 0; i < PRESSES; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Noted before the report is queued, so the delay covers the whole way; under the
                // lock because the GUI thread reads it.
                sent = Clock::now();
            }
            fake::queue_report(path, {0x00, 0x04});
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Press i brings the count to 2i + 1 and its release to 2i + 2: 1 and 2 at first,
                // 1999 and 2000 at the end. The test is for equality, so each report must give
                // exactly one event.
                arrived.wait(lock, [&] { return events == 2 * i + 1; });
            }
            fake::queue_report(path, {0x00, 0x00});
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return events == 2 * i + 2; });
        }
        // Queued, because the driver is not on the application's thread; it ends app.exec() below.
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    reader.start();
    app.exec();
    // After the join, idle_cpu_s can be read without a lock.
    driver.join();
    reader.stop();
    reader.wait();

    // For example, 0.005 s of CPU over the 10 s is 0.05 %, printed below also as 30 ms per minute.
    const double idle_percent = 100.0 * idle_cpu_s / IDLE_SECONDS;
    std::printf("pedal press to GUI thread over %d presses (reads wait up to %d ms):\n", PRESSES,
                FootPedalWorker::READ_TIMEOUT_MS);
    std::printf("  median %.2f ms   p99 %.2f ms   max %.2f ms\n", percentile(delays_ms, 0.5),
                percentile(delays_ms, 0.99), percentile(delays_ms, 1.0));
    std::printf("reader CPU while idle: %.1f ms per minute (%.3f %% of one core, measured "
                "over %d s)\n",
                idle_cpu_s * 1000.0 * 60.0 / IDLE_SECONDS, idle_percent, IDLE_SECONDS);
    return 0;
}
