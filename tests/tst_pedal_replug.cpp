// The pedal reader over a long session: the pedal unplugged and plugged back a thousand
// times while the reader runs, and readers started and stopped at random moments. Every
// reconnection must read the pedal again, and nothing may be left behind: no handle, no
// thread.
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/pedal_devices.h"
#include "support/fake_hidapi.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

namespace {

constexpr std::uint16_t RS28_PID = 0x0111;

// Threads of this process now, as the kernel counts them.
int thread_count() {
    return static_cast<int>(QDir(QStringLiteral("/proc/self/task"))
                                .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
                                .size());
}

// Runs the event loop until `done` holds; false after `timeout_ms` without it.
bool wait_until(const std::function<bool()>& done, int timeout_ms = 10000) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.hasExpired(timeout_ms))
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(200);
    }
    return true;
}

PedalProfile rs28() {
    PedalProfile profile;
    profile.vendor_id = OLYMPUS_VID;
    profile.product_id = RS28_PID;
    profile.buttons = DEFAULT_BUTTONS();
    return profile;
}

// What one reader delivered, counted on the GUI thread.
struct Counts {
    int connected = 0;
    int disconnected = 0;
    int presses = 0;
    int releases = 0;
    bool on_gui_thread = true;
};

void count(FootPedalWorker* worker, Counts& c, QObject* context) {
    const auto here = [&c, context] {
        c.on_gui_thread = c.on_gui_thread && QThread::currentThread() == context->thread();
    };
    QObject::connect(worker, &FootPedalWorker::connection_changed, context,
                     [&c, here](bool connected, const QString&) {
                         here();
                         (connected ? c.connected : c.disconnected)++;
                     });
    QObject::connect(worker, &FootPedalWorker::pedal_pressed, context, [&c, here](PedalAction) {
        here();
        ++c.presses;
    });
    QObject::connect(worker, &FootPedalWorker::pedal_released, context, [&c, here](PedalAction) {
        here();
        ++c.releases;
    });
}

} // namespace

class TestPedalReplug : public QObject {
    Q_OBJECT

private slots:
    void init() {
        fake::reset();
        QVERIFY(decide_hid_available());
    }

    // Each cycle: the reader is connected, a report at rest and a press on the fresh handle
    // arrive as one pedal_pressed, then the pedal goes and the held pedal is released.
    void thousand_unplugs_each_reconnect() {
        constexpr int CYCLES = 1000;
        const QByteArray path = fake::add_pedal(OLYMPUS_VID, RS28_PID, QStringLiteral("RS28"))[0];
        const int threads_before = thread_count();

        QObject context;
        Counts c;
        auto worker = std::make_unique<FootPedalWorker>(rs28(), nullptr, 2);
        count(worker.get(), c, &context);
        worker->start();

        for (int cycle = 0; cycle < CYCLES; ++cycle) {
            QVERIFY2(wait_until([&] { return c.connected == cycle + 1; }),
                     qPrintable(QStringLiteral("no reconnection in cycle %1").arg(cycle)));
            QCOMPARE(fake::open_handles(), 1);
            // After a reopen the first report is the state at rest, not a change.
            fake::queue_report(path, {0x00, 0x00});
            fake::queue_report(path, {0x00, 0x04});
            QVERIFY2(wait_until([&] { return c.presses == cycle + 1; }),
                     qPrintable(QStringLiteral("no press read in cycle %1").arg(cycle)));
            fake::unplug(path, QStringLiteral("read error %1").arg(cycle));
            // Some cycles let the reader fail to reopen before the pedal comes back.
            if (cycle % 3 == 0)
                QVERIFY(wait_until([&] { return c.disconnected >= cycle + 1; }));
            fake::replug(path);
        }
        QVERIFY(wait_until([&] { return c.connected == CYCLES + 1; }));

        worker->stop();
        QVERIFY(worker->wait(3000));
        QCoreApplication::processEvents();
        qInfo("%d plug cycles, %d reconnections, %d disconnection statuses, %d presses", CYCLES,
              c.connected - 1, c.disconnected, c.presses);
        QCOMPARE(c.connected, CYCLES + 1);
        QCOMPARE(c.presses, CYCLES);
        QCOMPARE(c.releases, CYCLES); // each unplug lets the held pedal go
        QVERIFY(c.disconnected >= CYCLES);
        QVERIFY(c.on_gui_thread);
        QCOMPARE(fake::open_handles(), 0);
        worker.reset();
        QVERIFY(wait_until([&] { return thread_count() == threads_before; }, 3000));
    }

    // A stop at any moment of a reader's life, before its thread body begins included,
    // ends it within the bounded wait and closes what it opened.
    void stops_at_random_moments() {
        constexpr int RUNS = 300;
        fake::add_pedal(OLYMPUS_VID, RS28_PID, QStringLiteral("RS28"));
        const int threads_before = thread_count();
        auto* random = QRandomGenerator::global();
        int unplugged_runs = 0;
        for (int run = 0; run < RUNS; ++run) {
            // Every fourth run has no pedal, so stops also land in the retry pause.
            const bool without_pedal = run % 4 == 3;
            if (without_pedal) {
                fake::reset();
                ++unplugged_runs;
            } else if (run % 4 == 0) {
                fake::reset();
                fake::add_pedal(OLYMPUS_VID, RS28_PID, QStringLiteral("RS28"));
            }
            FootPedalWorker worker(rs28(), nullptr, 50);
            worker.start();
            const int delay_us = static_cast<int>(random->bounded(3000));
            if (delay_us > 100)
                QThread::usleep(static_cast<unsigned long>(delay_us));
            worker.stop();
            QVERIFY2(worker.wait(3000), qPrintable(QStringLiteral("run %1 did not end").arg(run)));
            QCOMPARE(fake::open_handles(), 0);
        }
        QCoreApplication::processEvents();
        QVERIFY(unplugged_runs > 0);
        QVERIFY(wait_until([&] { return thread_count() == threads_before; }, 3000));
    }
};

QTEST_GUILESS_MAIN(TestPedalReplug)
#include "tst_pedal_replug.moc"
