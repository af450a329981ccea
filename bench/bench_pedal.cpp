// How quickly a pedal press reaches the GUI thread, what the reader costs while the pedal
// rests, and what a flood of changing reports costs: the processor, the memory, and how
// late a press made after it acts. The pedal is the scripted stand-in; the adapter, the reader
// thread and the queued delivery are the program's own.
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_devices.h"
#include "support/fake_hidapi.h"
#include "support/peak_memory.h"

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
// A broken or hostile device: the rewind bit flips 10,000 times a second.
constexpr int FLOOD_SECONDS = 10;
// Sent in steps of a millisecond, 10 reports each, so it must be a multiple of 1000: 2,500 would
// send only 2,000. The whole flood is 100,000 reports; if each became an action of 300 µs, the GUI
// thread would need 30 s for 10 s of them.
constexpr int FLOOD_PER_SECOND = 10000;
// What the player does with one action on the GUI thread, roughly.
constexpr auto ACTION_COST = std::chrono::microseconds(300);

// Spins instead of sleeping, so that the GUI thread is really occupied and the time counts as
// processor use.
void busy_for(std::chrono::microseconds span) {
    const auto until = Clock::now() + span;
    while (Clock::now() < until) {
    }
}

// Reads processor time, not elapsed time, from the clock given: the reader thread's own while
// idle, the whole process's during the flood.
double thread_cpu_seconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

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

    std::atomic<pthread_t> reader_thread{};
    // started is emitted in the new thread, while the reader object belongs to the main one.
    // Without the direct connection the lambda would be queued to the main thread and note that
    // thread's id instead.
    QObject::connect(
        &reader, &QThread::started, &reader, [&] { reader_thread = pthread_self(); },
        Qt::DirectConnection);

    // The GUI side: notes when each event arrives and tells the driver.
    std::mutex mutex;
    // The mutex it is used with guards events, sent, delays_ms and the two play times, which the
    // GUI thread and the driver share. The flags beside them are atomic because they are also read
    // without the lock.
    std::condition_variable arrived;
    // Presses and releases both count: press i, from 0, brings it to 2i + 1 and its release to 2i
    // + 2.
    int events = 0;
    Clock::time_point sent;
    std::vector<double> delays_ms;
    delays_ms.reserve(PRESSES);
    std::atomic<bool> flooding{false};
    std::atomic<long> flood_events{0};
    std::atomic<bool> play_seen{false};
    Clock::time_point play_sent;
    double play_late_ms = -1;
    QObject gui;
    QObject::connect(&reader, &FootPedalWorker::pedal_pressed, &gui, [&](PedalAction action) {
        // Taken before the lock and before the simulated work, so neither is counted in the delay.
        const auto now = Clock::now();
        if (flooding || action == PedalAction::Play) {
            busy_for(ACTION_COST);
            ++flood_events;
            if (action == PedalAction::Play) {
                std::lock_guard<std::mutex> lock(mutex);
                play_late_ms = std::chrono::duration<double, std::milli>(now - play_sent).count();
                play_seen = true;
                arrived.notify_all();
            }
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        delays_ms.push_back(std::chrono::duration<double, std::milli>(now - sent).count());
        ++events;
        arrived.notify_all();
    });
    // A release moves the count on but adds no delay, so delays_ms ends with one entry for each
    // press.
    QObject::connect(&reader, &FootPedalWorker::pedal_released, &gui, [&](PedalAction) {
        if (flooding) {
            busy_for(ACTION_COST);
            ++flood_events;
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        ++events;
        arrived.notify_all();
    });
    std::atomic<bool> connected{false};
    QObject::connect(&reader, &FootPedalWorker::connection_changed, &gui,
                     [&](bool is_connected, const QString&) { connected = is_connected; });

    double idle_cpu_s = 0;
    double flood_cpu_s = 0;
    long rss_before_kb = 0;
    long rss_after_kb = 0;
    long rss_settled_kb = 0;
    // The driver has a thread of its own because it sleeps and waits for events that the main
    // thread can deliver only while it stays in exec().
    std::thread driver([&] {
        while (!connected)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));

        // Idle: the pedal rests, the reader polls.
        clockid_t clock{};
        // By now the reader has connected, and started was handled before its run began, so
        // reader_thread is set.
        pthread_getcpuclockid(reader_thread.load(), &clock);
        const double before = thread_cpu_seconds(clock);
        std::this_thread::sleep_for(std::chrono::seconds(IDLE_SECONDS));
        idle_cpu_s = thread_cpu_seconds(clock) - before;

        // Presses at random moments, so that they fall anywhere within the reader's poll.
        std::mt19937 random(1972);
        std::uniform_int_distribution<int> pause_us(0, 20000);
        for (int i = 0; i < PRESSES; ++i) {
            std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Set before the report is queued, or the handler could subtract the previous
                // press's time.
                sent = Clock::now();
            }
            fake::queue_report(path, {0x00, 0x04});
            {
                std::unique_lock<std::mutex> lock(mutex);
                // Waiting for each event before the next report keeps presses from queuing behind
                // one another, so each delay is that of a single press.
                arrived.wait(lock, [&] { return events == 2 * i + 1; });
            }
            fake::queue_report(path, {0x00, 0x00});
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return events == 2 * i + 2; });
        }

        // The flood: reports queued in steps of a millisecond, as a device would send them.
        rss_before_kb = test::status_kb("VmRSS");
        const double cpu_before = thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID);
        // The last release has arrived by now, so no measured event falls into the flood's branch.
        flooding = true;
        const auto start = Clock::now();
        long sent_reports = 0;
        // Each step waits for its own moment counted from the start, so a late step is caught up
        // and does not lower the rate.
        for (int ms = 0; ms < FLOOD_SECONDS * 1000; ++ms) {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(ms));
            for (int n = 0; n < FLOOD_PER_SECOND / 1000; ++n, ++sent_reports)
                fake::queue_report(path,
                                   {0x00, static_cast<std::uint8_t>(sent_reports % 2 ? 0 : 4)});
        }
        // Leaves the pedal at rest whatever the number of reports; with the present constants the
        // last one, number 99,999, is a 0 already.
        fake::queue_report(path, {0x00, 0x00});
        while (fake::pending_reports(path) != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Taken when the reader has emptied the device's queue. Actions still waiting for the GUI
        // thread are not in this figure, but the play press below has to wait behind them.
        flood_cpu_s = thread_cpu_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu_before;
        rss_after_kb = test::status_kb("VmRSS");
        {
            std::unique_lock<std::mutex> lock(mutex);
            play_sent = Clock::now();
        }
        fake::queue_report(path, {0x00, 0x02});
        {
            std::unique_lock<std::mutex> lock(mutex);
            arrived.wait(lock, [&] { return play_seen.load(); });
        }
        // Cleared only once the play press is seen, so that flood events delivered before it are
        // not taken for measured presses.
        flooding = false;
        std::this_thread::sleep_for(std::chrono::seconds(1));
        rss_settled_kb = test::status_kb("VmRSS");
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });

    // Started after all the connections are made, so that neither started nor the first
    // connection_changed is missed.
    reader.start();
    app.exec();
    // The figures the driver wrote are plain variables; the join makes them fit to read here.
    driver.join();
    reader.stop();
    reader.wait();

    // For example, 0.01 s of processor time in 10 s is 0.1 %, or 60 ms per minute.
    const double idle_percent = 100.0 * idle_cpu_s / IDLE_SECONDS;
    std::printf("pedal press to GUI thread over %d presses (reads wait up to %d ms):\n", PRESSES,
                FootPedalWorker::READ_TIMEOUT_MS);
    std::printf("  median %.2f ms   p99 %.2f ms   max %.2f ms\n", percentile(delays_ms, 0.5),
                percentile(delays_ms, 0.99), percentile(delays_ms, 1.0));
    std::printf("reader CPU while idle: %.1f ms per minute (%.3f %% of one core, measured "
                "over %d s)\n",
                idle_cpu_s * 1000.0 * 60.0 / IDLE_SECONDS, idle_percent, IDLE_SECONDS);
    std::printf("flood of %d changing reports a second for %d s (%lld us of work per action):\n",
                FLOOD_PER_SECOND, FLOOD_SECONDS, static_cast<long long>(ACTION_COST.count()));
    std::printf("  actions delivered %ld   processor %.0f %% of one core\n", flood_events.load(),
                100.0 * flood_cpu_s / FLOOD_SECONDS);
    std::printf("  resident memory %ld MB before, %ld MB at its end, %ld MB 1 s after\n",
                rss_before_kb / 1024, rss_after_kb / 1024, rss_settled_kb / 1024);
    std::printf("  a play press after it acts %.1f ms late\n", play_late_ms);
    return 0;
}
