/*
 * Runs the capture worker against a fake HID layer and checks which byte, value and interface it
 * reports, or which failure text. A test adds a pedal to the fake, may queue a report for the
 * worker to take as the rest state, starts the worker, waits for the detecting signals, and only
 * then queues the press. Signals cross from the worker's thread into a recorder, whose lists
 * change only while the test's thread processes events. A test therefore waits with the QTRY
 * macros, lets the worker end, delivers what is still queued, and reads the lists last.
 */
#include "pedal/core/hid_capture_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_devices.h"
#include "pedal/core/pedal_profile.h"
#include "support/fake_hidapi.h"

#include <QtTest>

#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

namespace {

// Compared as a whole, line breaks included. The same text is expected when nothing is pressed,
// when there are only releases, and when no interface can be opened.
const QString TIMEOUT_TEXT = QStringLiteral(
    "Délai dépassé — aucune touche détectée.\n\nCauses possibles :\n"
    "• Règle udev non appliquée (rebrancher le pédalier)\n• Mauvais VID/PID sélectionné\n"
    "• Interface non supportée");

// Lets a test write a report as bare bytes in braces; the list becomes a vector through the
// implicit conversion of the return.
std::vector<std::uint8_t> report(std::initializer_list<std::uint8_t> bytes) {
    return bytes;
}

// What a capture reported, gathered on the test's thread through queued connections, as
// the dialog receives it.
struct Recorder : QObject {
    // One captured signal, kept as a unit so that a test can check that byte index, value and
    // interface belong together.
    struct Capture {
        int index;
        int value;
        int interface;
    };
    QList<Capture> captures;
    QStringList failures;
    QStringList statuses;
    QList<int> detecting;
    QList<QPair<QByteArray, int>> raw;

    // The recorder is the context object of each connection, so a lambda runs in the recorder's
    // thread, not in the emitting one. The lists then need no lock, and they stay unchanged until
    // the test's thread processes events.
    explicit Recorder(HidCaptureWorker& worker) {
        connect(&worker, &HidCaptureWorker::captured, this, [this](int i, int v, int n) {
            captures.append({i, v, n});
        });
        connect(&worker, &HidCaptureWorker::capture_failed, this,
                [this](const QString& t) { failures << t; });
        connect(&worker, &HidCaptureWorker::status_update, this,
                [this](const QString& t) { statuses << t; });
        connect(&worker, &HidCaptureWorker::detecting, this, [this](int n) { detecting << n; });
        connect(&worker, &HidCaptureWorker::raw_received, this, [this](const QByteArray& r, int n) {
            raw.append({r, n});
        });
    }
    // Counts both outcomes, so waiting for 1 ends on a capture or on a failure. A test that gets
    // the wrong outcome then fails at once on its own comparison instead of running into the
    // wait's timeout.
    int results() const { return static_cast<int>(captures.size() + failures.size()); }
};

// Short phases for the tests. The wait for a result stays 200 ms longer than the detection, as in
// 5000 and 5200 or 100 and 300. The 100 ms baseline leaves time for a rest report queued before
// the start to be read.
HidCaptureWorker::Timing fast(int detect_ms = 5000) {
    HidCaptureWorker::Timing t;
    t.start_delay_ms = 0;
    t.baseline_ms = 100;
    t.detect_ms = detect_ms;
    t.result_wait_ms = detect_ms + 200;
    t.poll_ms = 5;
    return t;
}

} // namespace

class TestPedalCapture : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void pressed_bit_on_pedal_at_rest();
    void new_models_are_captured_data();
    void new_models_are_captured();
    void pedal_held_during_baseline_gives_combined_value();
    void release_alone_is_never_captured();
    void first_interface_to_report_wins_data();
    void first_interface_to_report_wins();
    void status_lists_the_interfaces();
    void failure_messages_data();
    void failure_messages();
    void stopped_capture_ends_and_reports_nothing();
    void stop_before_start_is_kept();

private:
    std::unique_ptr<HidCaptureWorker> _worker;
    // Declared after the worker it listens to, so it is destroyed first; init() and
    // cleanupTestCase() keep the same order by hand.
    std::unique_ptr<Recorder> _rec;
    void make_worker(std::uint16_t pid, const HidCaptureWorker::Timing& timing,
                     std::uint16_t vid = OLYMPUS_VID);
    void finish();
};

// Qt Test calls this before each test and before each data row. The previous worker is dropped
// before the fake is reset, so that it no longer uses the devices being cleared, and HID
// availability is decided on the fake's fresh state. If the check fails, the test itself is not
// run.
void TestPedalCapture::init() {
    _rec.reset();
    _worker.reset();
    fake::reset();
    QVERIFY(decide_hid_available());
}

// There is no per-test cleanup, so the last test's worker and recorder are still here and have to
// go before the fake is cleared.
void TestPedalCapture::cleanupTestCase() {
    _rec.reset();
    _worker.reset();
    fake::reset();
}

// Sets the timing and connects the recorder before returning, while the caller has yet to start
// the worker. No early signal can be missed that way.
void TestPedalCapture::make_worker(std::uint16_t pid, const HidCaptureWorker::Timing& timing,
                                   std::uint16_t vid) {
    _worker = std::make_unique<HidCaptureWorker>(vid, pid);
    _worker->set_timing(timing);
    _rec = std::make_unique<Recorder>(*_worker);
}

// Waits for the worker's end and delivers what it queued.
void TestPedalCapture::finish() {
    // The order matters: once the thread has ended nothing more can be queued, so a single pass
    // over the events delivers all that is left. Only then are the recorder's lists final and the
    // handle count settled.
    QVERIFY(_worker->wait(5000));
    QCoreApplication::processEvents();
    QCOMPARE(fake::open_handles(), 0);
}

void TestPedalCapture::pressed_bit_on_pedal_at_rest() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27"));
    // Queued before the start, so the baseline phase reads it as the pedal's rest state.
    fake::queue_report(paths[0], report({0, 0, 0}));
    make_worker(0x0110, fast());
    _worker->start();
    // The press has to wait for this signal. Queued earlier, it could be read during the baseline
    // and count as the rest state.
    QTRY_COMPARE(_rec->detecting.size(), 1);
    fake::queue_report(paths[0], report({0, 0x04, 0}));

    QTRY_COMPARE(_rec->results(), 1);
    finish();
    // Against the baseline 00 00 00, the report 00 04 00 differs in byte 1 alone, which gives
    // index 1 and value 0x4. A single set bit also counts as a bitmask value.
    QCOMPARE(_rec->captures.size(), 1);
    QCOMPARE(_rec->captures[0].index, 1);
    QCOMPARE(_rec->captures[0].value, 0x4);
    QCOMPARE(_rec->captures[0].interface, 0);
    QVERIFY(is_bitmask_value(_rec->captures[0].value));

    // Every report is shown, padded to the 16 bytes that are compared.
    QCOMPARE(_rec->raw.size(), 2);
    QCOMPARE(_rec->raw[1].first, QByteArray::fromHex("00040000000000000000000000000000"));
    QCOMPARE(_rec->raw[1].second, 0);
}

// Both models report in byte 0, unlike the other tests' pedals, so the test expects index 0 and
// only the value varies by row.
void TestPedalCapture::new_models_are_captured_data() {
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QByteArray>("rest");
    QTest::addColumn<QByteArray>("pressed");
    QTest::addColumn<int>("value");
    // The VEC's two-byte report, the Philips fourth pedal.
    QTest::newRow("VEC right") << int(VEC_VID) << int(VEC_INFINITY_PID)
                               << QByteArray::fromHex("0000") << QByteArray::fromHex("0400")
                               << 0x04;
    QTest::newRow("ACC2330 fourth")
        << int(PHILIPS_VID) << int(PHILIPS_ACC2330_PID) << QByteArray::fromHex("00000000")
        << QByteArray::fromHex("08000000") << 0x08;
}

void TestPedalCapture::new_models_are_captured() {
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QByteArray, rest);
    QFETCH(QByteArray, pressed);
    QFETCH(int, value);
    const auto paths = fake::add_pedal(static_cast<std::uint16_t>(vid),
                                       static_cast<std::uint16_t>(pid), std::nullopt);
    // QByteArray holds plain char, which may be signed; copying through the iterator range
    // converts each element back to the unsigned byte of the same bits.
    auto bytes = [](const QByteArray& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); };
    fake::queue_report(paths[0], bytes(rest));
    make_worker(static_cast<std::uint16_t>(pid), fast(), static_cast<std::uint16_t>(vid));
    _worker->start();
    QTRY_COMPARE(_rec->detecting.size(), 1);
    fake::queue_report(paths[0], bytes(pressed));
    QTRY_COMPARE(_rec->results(), 1);
    finish();
    QCOMPARE(_rec->captures.size(), 1);
    QCOMPARE(_rec->captures[0].index, 0);
    QCOMPARE(_rec->captures[0].value, value);
}

// The value is the whole byte as read, not the bit that changed: with 0x02 held at rest, adding
// 0x04 gives 0x06. Two bits are set, so it is not a bitmask value.
void TestPedalCapture::pedal_held_during_baseline_gives_combined_value() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, std::nullopt);
    fake::queue_report(paths[0], report({0, 0x02}));
    make_worker(0x0110, fast());
    _worker->start();
    QTRY_COMPARE(_rec->detecting.size(), 1);
    fake::queue_report(paths[0], report({0, 0x06}));

    QTRY_COMPARE(_rec->results(), 1);
    finish();
    QCOMPARE(_rec->captures.size(), 1);
    QCOMPARE(_rec->captures[0].index, 1);
    QCOMPARE(_rec->captures[0].value, 0x6);
    QVERIFY(!is_bitmask_value(_rec->captures[0].value));
}

void TestPedalCapture::release_alone_is_never_captured() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, std::nullopt);
    fake::queue_report(paths[0], report({0, 0x04, 0x11}));
    // The 1500 ms must be long enough for the three reports below to be read, since the detection
    // has to run out for the failure to come.
    make_worker(0x0110, fast(1500));
    _worker->start();
    QTRY_COMPARE(_rec->detecting.size(), 1);
    // Released to zero, then back to the baseline's value: neither is a press.
    fake::queue_report(paths[0], report({0, 0x00, 0x11}));
    // Byte 1 returns to its rest value 0x04 while byte 2 drops from 0x11 to zero. In each of the
    // three reports a byte is either zero or equal to the baseline, so none may be captured.
    fake::queue_report(paths[0], report({0, 0x04, 0x00}));
    fake::queue_report(paths[0], report({0, 0x04, 0x11}));

    QTRY_COMPARE_WITH_TIMEOUT(_rec->results(), 1, 10000);
    finish();
    // Shows that the reports were read and rejected, rather than left waiting in the queue when
    // the time ran out.
    QCOMPARE(fake::pending_reports(paths[0]), std::size_t(0));
    QVERIFY(_rec->captures.isEmpty());
    QCOMPARE(_rec->failures, QStringList{TIMEOUT_TEXT});
}

void TestPedalCapture::first_interface_to_report_wins_data() {
    QTest::addColumn<bool>("first_reports");
    QTest::newRow("second interface only") << false;
    QTest::newRow("both interfaces") << true;
}

void TestPedalCapture::first_interface_to_report_wins() {
    QFETCH(bool, first_reports);
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
    make_worker(0x0111, fast());
    _worker->start();
    // One signal comes for each interface, so 2 means that both have their baseline and are ready
    // for a press.
    QTRY_COMPARE(_rec->detecting.size(), 2);
    // The two interfaces get different bytes and different values, (2, 0x10) and (1, 0x04), so a
    // result mixed from both would match neither branch below.
    fake::queue_report(paths[1], report({0, 0, 0x10}));
    if (first_reports) {
        fake::queue_report(paths[0], report({0, 0x04}));
    }

    QTRY_COMPARE(_rec->results(), 1);
    finish();
    // With both interfaces reporting, the second press must not add a capture of its own.
    QCOMPARE(_rec->captures.size(), 1);
    const auto c = _rec->captures[0];
    // Only the row with a single reporting interface has a fixed winner. When both report, either
    // may come first, and the branches below accept both.
    if (!first_reports) {
        QCOMPARE(c.interface, 1);
    }
    // Whichever interface won, the pair is that interface's own.
    if (c.interface == 1) {
        QCOMPARE(c.index, 2);
        QCOMPARE(c.value, 0x10);
    } else {
        QCOMPARE(c.index, 1);
        QCOMPARE(c.value, 0x04);
    }
    QVERIFY(_rec->failures.isEmpty());
}

void TestPedalCapture::status_lists_the_interfaces() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
    // No press follows, so the 50 ms detection simply runs out and the capture ends by itself.
    make_worker(0x0111, fast(50));
    _worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(_rec->results(), 1, 10000);
    finish();
    // One status names both interfaces; a status for each of them would make the list longer.
    QCOMPARE(_rec->statuses,
             QStringList{QStringLiteral("Appuyez sur la pédale…\n(iface 0, iface 1)")});
    QCOMPARE(fake::opened_paths().size(), std::size_t(2));
}

void TestPedalCapture::failure_messages_data() {
    QTest::addColumn<bool>("pedal");
    QTest::addColumn<bool>("openable");
    QTest::addColumn<QString>("message");
    QTest::newRow("no interface") << false << true
                                  << QStringLiteral(
                                         "Aucune interface trouvée pour VID=0x7b4 PID=0x110\n"
                                         "Vérifiez les règles udev et la connexion USB.");
    // The IDs in the row above are printed in hex without padding, so 0x07b4 reads 0x7b4. This row
    // and the next expect the same text, because an interface that cannot be opened is not
    // reported separately.
    QTest::newRow("nothing pressed") << true << true << TIMEOUT_TEXT;
    QTest::newRow("no interface opens") << true << false << TIMEOUT_TEXT;
}

void TestPedalCapture::failure_messages() {
    QFETCH(bool, pedal);
    QFETCH(bool, openable);
    QFETCH(QString, message);
    if (pedal) {
        // Without a pedal the fake lists nothing, which leads to the message about missing
        // interfaces. With one, the open error decides whether the interface can be read at all.
        const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, std::nullopt);
        if (!openable) {
            fake::set_open_error(paths[0], QStringLiteral("Permission denied"));
        }
    }
    make_worker(0x0110, fast(100));
    _worker->start();
    QTRY_COMPARE_WITH_TIMEOUT(_rec->results(), 1, 10000);
    finish();
    QCOMPARE(_rec->failures, QStringList{message});
    QVERIFY(_rec->captures.isEmpty());
}

void TestPedalCapture::stopped_capture_ends_and_reports_nothing() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
    HidCaptureWorker::Timing timing; // the program's own phases: 12 s of detection
    timing.start_delay_ms = 0;
    timing.baseline_ms = 50;
    make_worker(0x0111, timing);
    _worker->start();
    // Stopping is tried only once both interfaces are in detection with their handles open, the
    // state in which there is most to undo.
    QTRY_COMPARE(_rec->detecting.size(), 2);
    QCOMPARE(fake::open_handles(), 2);

    _worker->stop();
    // Well within the dialog's 2000 ms, although detection had 12 s to go.
    QVERIFY(_worker->wait(2000));
    // Queued after the thread has ended, so there is no reader left to turn it into a capture.
    fake::queue_report(paths[0], report({0, 0x04}));
    // What the worker sent before it ended is delivered now.
    QCoreApplication::sendPostedEvents();
    QCOMPARE(_rec->results(), 0);
    QCOMPARE(fake::open_handles(), 0);
}

void TestPedalCapture::stop_before_start_is_kept() {
    fake::add_pedal(OLYMPUS_VID, 0x0110, std::nullopt);
    make_worker(0x0110, HidCaptureWorker::Timing());
    // start() must not clear an earlier stop. If it did, the default phases would outlast the 2000
    // ms wait, a status would be sent and the pedal would be opened.
    _worker->stop();
    _worker->start();
    QVERIFY(_worker->wait(2000));
    QCoreApplication::processEvents();
    QCOMPARE(_rec->results(), 0);
    QVERIFY(_rec->statuses.isEmpty());
    QVERIFY(fake::opened_paths().empty());
}

// A QCoreApplication is enough here: the queued signals need an event loop but no display.
QTEST_GUILESS_MAIN(TestPedalCapture)
#include "tst_pedal_capture.moc"
