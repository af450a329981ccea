// The pedal reader as its controller runs it: the profile chosen for the pedals plugged in,
// the connection state beside its text, actions passed on, and nothing passed on from a
// reader that was stopped or replaced.
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_controller.h"
#include "pedal/core/pedal_devices.h"
#include "support/fake_hidapi.h"

#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

// Lets Json travel as a test data column through QVariant. The macro has to stand outside any
// namespace and before the first use of the type in addColumn or QFETCH.
Q_DECLARE_METATYPE(orvalis::Json)

namespace {

// Compared in several tests, where it marks the moment a reader has opened its pedal and reports
// may be queued.
const QString CONNECTED = QString::fromUtf8("Pédalier connecté");

// Builds a saved profile in the form the settings hold. Each button is a pair of byte index and
// value; rewind sits at byte 2 with 16, while the built-in and default profiles tested here use
// byte 1, so the index alone tells where a profile came from.
Json record(int vid, int pid, const Json& iface) {
    return Json{{"name", "Pédale"},
                {"vid", vid},
                {"pid", pid},
                {"buttons", {{"rewind", {2, 16}}, {"play", {2, 32}}, {"forward", {2, 64}}}},
                {"hid_interface", iface}};
}

// Waits on this thread alone, so that nothing queued for it is delivered meanwhile.
bool wait_without_events(const std::atomic<bool>& flag) {
    // A steady clock keeps the 5 s limit independent of changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!flag && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Reads the flag once more after the loop, so false means that the time ran out without the
    // signal.
    return flag;
}

} // namespace

class TestPedalController : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void profile_order_data();
    void profile_order();
    void connection_state();
    void no_pedal_leaves_the_reader_running();
    void actions_passed_on();
    void new_models_press_and_hold_data();
    void new_models_press_and_hold();
    void stopped_reader_reports_nothing_further();
    void replaced_reader_reports_nothing_further();
    void held_pedals_released_when_the_reader_goes_data();
    void held_pedals_released_when_the_reader_goes();
    void pedal_plugged_later_is_found();

private:
    // The three members depend on one another in this order: the controller refers to the
    // settings, and the settings are made with HOME pointing at this directory. cleanup() takes
    // the first two down in reverse.
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<AppSettings> _settings;
    std::unique_ptr<PedalController> _pedal;
};

void TestPedalController::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // HOME is redirected before the settings object is created, so each test starts from an empty
    // home directory and not from the user's own files.
    qputenv("HOME", _home->path().toUtf8());
    fake::reset();
    QVERIFY(decide_hid_available());
    _settings = std::make_unique<AppSettings>();
    _pedal = std::make_unique<PedalController>(*_settings);
}

// The controller goes first because it holds a reference to the settings. The wait then lets the
// last reader close its handle before the next init() resets the fake.
void TestPedalController::cleanup() {
    _pedal.reset();
    _settings.reset();
    QTRY_COMPARE_WITH_TIMEOUT(fake::open_handles(), 0, 10000);
}

// Each row sets a lower-ranked choice against a higher-ranked one. The order under test is saved,
// then built-in, then default, and the rank counts for more than the position of the pedal.
void TestPedalController::profile_order_data() {
    QTest::addColumn<QList<QList<int>>>("pedals"); // vendor, product
    QTest::addColumn<Json>("saved");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("rewind_byte"); // 2: the saved record's, 1: built-in or default
    QTest::addColumn<int>("rewind_value");

    // The first pedal has a built-in profile, yet the second wins because of its saved record,
    // recognisable by rewind at byte 2 with value 16.
    QTest::newRow("saved of the second before built-in of the first")
        << QList<QList<int>>{{0x07b4, 0x0111}, {0x33a2, 0x0500}}
        << Json{{"33a2:0500", record(0x33a2, 0x0500, nullptr)}} << 0x33a2 << 0x0500 << 2 << 16;
    // The first pedal has neither a saved nor a built-in profile, so the second one's built-in is
    // taken, with rewind at byte 1 and value 1.
    QTest::newRow("built-in of the second before default of the first")
        << QList<QList<int>>{{0x33a2, 0x0500}, {0x07b4, 0x0218}} << Json::object() << 0x07b4
        << 0x0218 << 1 << 1;
    // Neither pedal is known, so only the order is left to decide, and the first one gets the
    // default profile.
    QTest::newRow("default of the first") << QList<QList<int>>{{0x33a2, 0x0500}, {0x33a2, 0x0501}}
                                          << Json::object() << 0x33a2 << 0x0500 << 1 << 4;
    Json damaged = record(0x07b4, 0x0111, nullptr);
    // Without its vid the record cannot be used. Rewind then has to come from byte 1 with value 4,
    // and not from the record's byte 2 with 16.
    damaged.erase("vid");
    QTest::newRow("damaged saved record passed over")
        << QList<QList<int>>{{0x07b4, 0x0111}} << Json{{"07b4:0111", damaged}} << 0x07b4 << 0x0111
        << 1 << 4;
}

void TestPedalController::profile_order() {
    QFETCH(QList<QList<int>>, pedals);
    QFETCH(Json, saved);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, rewind_byte);
    QFETCH(int, rewind_value);

    for (int i = 0; i < pedals.size(); ++i)
        fake::add_pedal(static_cast<std::uint16_t>(pedals[i][0]),
                        static_cast<std::uint16_t>(pedals[i][1]), std::nullopt, 1, i);
    // The profile is chosen in start(), so the saved records have to be in the settings by then.
    QVERIFY(_settings->set("pedal.saved_profiles", saved));

    _pedal->start();
    QVERIFY(_pedal->reader());
    // Refers to the running reader's profile, so it is read before anything stops or replaces that
    // reader.
    const PedalProfile& profile = _pedal->reader()->profile();
    QCOMPARE(int(profile.vendor_id), vid);
    QCOMPARE(int(profile.product_id), pid);
    const auto rewind = find_binding(profile.buttons, QStringLiteral("rewind"));
    // Checked before the binding is dereferenced below, since the profile might hold no rewind at
    // all.
    QVERIFY(rewind);
    QCOMPARE(rewind->index, rewind_byte);
    QCOMPARE(rewind->value, rewind_value);
}

void TestPedalController::connection_state() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    _pedal->start();
    // No events have run yet, so this first status comes from start() itself; the connected one
    // arrives later from the reader's thread.
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.at(0).at(0).toBool(), false);
    QCOMPARE(status.at(0).at(1).toString(),
             QString::fromUtf8("Connexion pédalier… VID=0x7b4 PID=0x111"));
    QTRY_COMPARE(status.size(), 2);
    QCOMPARE(status.at(1).at(0).toBool(), true);
    QCOMPARE(status.at(1).at(1).toString(), CONNECTED);

    fake::unplug(path, QStringLiteral("gone"));
    // At least 3, because the reader may report more while it goes on trying. Only the third
    // status, the disconnection with the fake's reason in it, is compared.
    QTRY_VERIFY(status.size() >= 3);
    QCOMPARE(status.at(2).at(0).toBool(), false);
    QCOMPARE(status.at(2).at(1).toString(),
             QString::fromUtf8("Pédalier déconnecté (lecture impossible : gone)"));
}

void TestPedalController::no_pedal_leaves_the_reader_running() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    _pedal->start();
    QPointer<FootPedalWorker> reader = _pedal->reader();
    // Created after start(), so the spy misses the status sent inside it. The first one it sees is
    // the reader's own.
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    QTRY_VERIFY(!status.isEmpty());
    status.clear();

    fake::unplug(path, QStringLiteral("gone"));
    _pedal->start();
    QVERIFY(status.size() >= 1);
    // start() finds nothing and says so before it returns. The last entry is taken because other
    // statuses may precede it.
    const QList<QVariant> none = status.last();
    QCOMPARE(none.at(0).toBool(), false);
    QCOMPARE(none.at(1).toString(), QString::fromUtf8("Aucun pédalier détecté"));
    // The QPointer would be null if the reader had been deleted, so this shows that the same
    // reader is still in place, not a new one.
    QCOMPARE(_pedal->reader(), reader.data());
    QVERIFY(_pedal->is_running());
}

void TestPedalController::actions_passed_on() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    QSignalSpy pressed(_pedal.get(), &PedalController::pedal_pressed);
    QSignalSpy released(_pedal.get(), &PedalController::pedal_released);
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    _pedal->start();
    // Two statuses, connecting and connected, mean that the pedal is open; reports are queued from
    // here on.
    QTRY_COMPARE(status.size(), 2);

    fake::queue_report(path, {0x00, 0x04});
    fake::queue_report(path, {0x00, 0x00});
    // Waiting for the release is enough, as the press comes before it in the same stream of
    // reports.
    QTRY_COMPARE(released.size(), 1);
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(pressed.at(0).at(0).value<PedalAction>(), PedalAction::Rewind);
    QCOMPARE(released.at(0).at(0).value<PedalAction>(), PedalAction::Rewind);
}

// These models use byte 0, one bit for each pedal, in reports of 2 or 4 bytes. The action travels
// as an int, so the enum needs no handling as a column type.
void TestPedalController::new_models_press_and_hold_data() {
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("report_size");
    QTest::addColumn<int>("bit");
    QTest::addColumn<int>("action");
    const int vec = VEC_VID;
    const int philips = PHILIPS_VID;
    QTest::newRow("VEC left") << vec << int(VEC_INFINITY_PID) << 2 << 0x01
                              << int(PedalAction::Rewind);
    QTest::newRow("VEC centre") << vec << int(VEC_INFINITY_PID) << 2 << 0x02
                                << int(PedalAction::Play);
    QTest::newRow("VEC right") << vec << int(VEC_INFINITY_PID) << 2 << 0x04
                               << int(PedalAction::Forward);
    QTest::newRow("ACC2310 rewind")
        << philips << int(PHILIPS_ACC2310_PID) << 4 << 0x01 << int(PedalAction::Rewind);
    QTest::newRow("ACC2310 play") << philips << int(PHILIPS_ACC2310_PID) << 4 << 0x02
                                  << int(PedalAction::Play);
    QTest::newRow("ACC2330 forward")
        << philips << int(PHILIPS_ACC2330_PID) << 4 << 0x04 << int(PedalAction::Forward);
    // The bit 0x08 belongs to the fourth pedal and maps to FinishNext, an action that the
    // three-pedal rows do not reach.
    QTest::newRow("ACC2330 fourth pedal")
        << philips << int(PHILIPS_ACC2330_PID) << 4 << 0x08 << int(PedalAction::FinishNext);
}

void TestPedalController::new_models_press_and_hold() {
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(int, report_size);
    QFETCH(int, bit);
    QFETCH(int, action);
    const auto path = fake::add_pedal(static_cast<std::uint16_t>(vid),
                                      static_cast<std::uint16_t>(pid), std::nullopt)[0];
    QSignalSpy pressed(_pedal.get(), &PedalController::pedal_pressed);
    QSignalSpy released(_pedal.get(), &PedalController::pedal_released);
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    _pedal->start();
    QTRY_COMPARE(status.size(), 2);

    // A report is all zeros but for byte 0; for the VEC's right pedal that is 04 00 when down and
    // 00 00 when up.
    std::vector<std::uint8_t> down(static_cast<std::size_t>(report_size), 0);
    down[0] = static_cast<std::uint8_t>(bit);
    const std::vector<std::uint8_t> up(static_cast<std::size_t>(report_size), 0);
    fake::queue_report(path, down);
    // The first press must have arrived before the repeats are queued, so that they are plainly a
    // pedal held down.
    QTRY_COMPARE(pressed.size(), 1);
    QCOMPARE(int(pressed.at(0).at(0).value<PedalAction>()), action);
    // Held: the same report again and again is no new press, and no release.
    for (int i = 0; i < 5; ++i)
        fake::queue_report(path, down);
    // An empty queue shows that all five repeats were taken by the reader before the absence of a
    // release is checked.
    QTRY_COMPARE(fake::pending_reports(path), std::size_t(0));
    QCOMPARE(released.size(), 0);
    fake::queue_report(path, up);
    QTRY_COMPARE(released.size(), 1);
    // The reader tells in order: a press made of the held reports would have come first.
    QCOMPARE(pressed.size(), 1);
    QCOMPARE(int(released.at(0).at(0).value<PedalAction>()), action);
}

void TestPedalController::stopped_reader_reports_nothing_further() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    _pedal->start();
    QTRY_COMPARE(status.size(), 2);

    // The two spies are on the controller, not on the reader, because the question is what gets
    // passed on.
    QSignalSpy pressed(_pedal.get(), &PedalController::pedal_pressed);
    QSignalSpy released(_pedal.get(), &PedalController::pedal_released);
    std::atomic<bool> emitted{false};
    // A direct connection runs the lambda in the reader's thread at the moment of the emit. A
    // queued one would wait for this thread's event loop, which is deliberately idle, and the flag
    // would never be set. The flag is atomic because two threads use it.
    connect(
        _pedal->reader(), &FootPedalWorker::changes_waiting, this, [&] { emitted = true; },
        Qt::DirectConnection);
    fake::queue_report(path, {0x00, 0x02});
    // The press waits for this thread; the reader is stopped before it is delivered.
    QVERIFY(wait_without_events(emitted));
    _pedal->stop(PedalController::REPLACE_WAIT_MS);
    QVERIFY(!_pedal->reader());
    // Gives an event still queued by the stopped reader its chance to arrive; the counts below
    // must hold even so.
    QCoreApplication::processEvents();
    QCOMPARE(pressed.size(), 0);
    // Never passed on as pressed, so not released either.
    QCOMPARE(released.size(), 0);
    // Stopping adds no status of its own either, so the two from the connection remain the only
    // ones.
    QCOMPARE(status.size(), 2);
}

void TestPedalController::replaced_reader_reports_nothing_further() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    _pedal->start();
    QTRY_COMPARE(status.size(), 2);

    // Connected after both opening statuses have arrived, so the first emission seen here is the
    // one caused by the failing read.
    std::atomic<bool> emitted{false};
    connect(
        _pedal->reader(), &FootPedalWorker::connection_changed, this, [&] { emitted = true; },
        Qt::DirectConnection);
    // The old reader's failure status is queued, then the reader is replaced: only the new
    // reader's statuses may follow the replacement's "Connexion…".
    fake::fail_next_read(path, QStringLiteral("read error"));
    QVERIFY(wait_without_events(emitted));
    QPointer<FootPedalWorker> old = _pedal->reader();
    // Called with the failure status still undelivered in this thread's queue. The old reader must
    // be gone when start() returns, which the next check confirms.
    _pedal->start();
    QVERIFY(old.isNull());
    // Two statuses from the first reader and two from the second. Had the stale failure been
    // delivered, it would have taken the place of the "Connexion…" expected at index 2, or made a
    // fifth entry.
    QTRY_COMPARE(status.size(), 4);
    QCOMPARE(status.at(2).at(1).toString(),
             QString::fromUtf8("Connexion pédalier… VID=0x7b4 PID=0x111"));
    QCOMPARE(status.at(3).at(0).toBool(), true);
    QCOMPARE(status.at(3).at(1).toString(), CONNECTED);
    // One more pass, so that a late status from the old reader would show up in the count.
    QCoreApplication::processEvents();
    QCOMPARE(status.size(), 4);
}

// Two ways in which the controller ends the reader and two in which the device fails under it. The
// releases expected afterwards are the same in all four.
void TestPedalController::held_pedals_released_when_the_reader_goes_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("stopped, as for the settings dialog") << "stop";
    QTest::newRow("replaced") << "restart";
    QTest::newRow("read fails") << "read";
    QTest::newRow("unplugged") << "unplug";
}

void TestPedalController::held_pedals_released_when_the_reader_goes() {
    QFETCH(QString, how);
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    QSignalSpy status(_pedal.get(), &PedalController::connection_changed);
    QSignalSpy pressed(_pedal.get(), &PedalController::pedal_pressed);
    QSignalSpy released(_pedal.get(), &PedalController::pedal_released);
    _pedal->start();
    QTRY_COMPARE(status.size(), 2);
    // 0x0c is 0x04 and 0x08 together, so a single report produces two presses.
    fake::queue_report(path, {0x00, 0x0c}); // rewind and forward held
    QTRY_COMPARE(pressed.size(), 2);

    if (how == QLatin1String("stop"))
        _pedal->stop(PedalController::REPLACE_WAIT_MS);
    else if (how == QLatin1String("restart"))
        _pedal->start();
    else if (how == QLatin1String("read"))
        fake::fail_next_read(path, QStringLiteral("Broken pipe"));
    else
        fake::unplug(path, QStringLiteral("gone"));
    // No report with the bits cleared was sent, so these releases can only come from the reader's
    // end or the loss of the pedal.
    QTRY_COMPARE(released.size(), 2);
    QCOMPARE(released.at(0).at(0).value<PedalAction>(), PedalAction::Rewind);
    QCOMPARE(released.at(1).at(0).value<PedalAction>(), PedalAction::Forward);
    // Once each, whoever noticed first: a press read on the next connection comes after any
    // late release.
    if (how == QLatin1String("stop"))
        _pedal->start();
    else if (how == QLatin1String("unplug"))
        fake::replug(path);
    // The text alone would not do, because right after the first connection the last status
    // already says connected. Asking for at least 4 makes sure that it belongs to the next
    // connection.
    QTRY_VERIFY(status.size() >= 4 && status.last().at(1).toString() == CONNECTED);
    fake::queue_report(path, {0x00, 0x00}); // at rest: where a reopened reader starts from
    fake::queue_report(path, {0x00, 0x04});
    QTRY_COMPARE(pressed.size(), 3);
    QCOMPARE(pressed.last().at(0).value<PedalAction>(), PedalAction::Rewind);
    // Still two: neither the rest report nor the new connection may release the same pedals a
    // second time.
    QCOMPARE(released.size(), 2);
}

void TestPedalController::pedal_plugged_later_is_found() {
    // A controller of its own instead of the shared one, as this test needs the plug detection
    // that works by listing the devices. It calls look() directly and so need not wait for the
    // timer.
    PedalController pedal(*_settings, nullptr, PedalHotplug::Source::Listing);
    QSignalSpy status(&pedal, &PedalController::connection_changed);
    auto* listing = pedal.hotplug()->findChild<QTimer*>(QStringLiteral("pedal_listing_timer"));
    QVERIFY(listing);
    // Reads the most recent status, so it may be called only once there is one.
    const auto last_connected = [&status] { return status.last().at(0).toBool(); };

    pedal.start();
    QCOMPARE(status.size(), 1);
    QCOMPARE(status.last().at(1).toString(), QString::fromUtf8("Aucun pédalier détecté"));
    // Listed every 2 s while no pedal is there; a look that finds nothing new does nothing.
    QVERIFY(listing->isActive());
    QCOMPARE(listing->interval(), 2000);
    // The count must stay at 1: repeating the message about a missing pedal at each look would
    // flood the listener.
    pedal.hotplug()->look();
    QCOMPARE(status.size(), 1);

    const auto vec =
        fake::add_pedal(VEC_VID, VEC_INFINITY_PID, QStringLiteral("VEC Infinity IN-USB-2"))[0];
    // The look itself starts the reader, which is why it can be checked on the next line, while
    // the connection has to be waited for.
    pedal.hotplug()->look();
    QVERIFY(pedal.reader());
    QTRY_VERIFY(last_connected());
    QCOMPARE(status.last().at(1).toString(), CONNECTED);
    // The third argument is the pedal's name, here the product name that the device gives.
    QCOMPARE(status.last().at(2).toString(), QStringLiteral("VEC Infinity IN-USB-2"));
    // A connected pedal costs no listing.
    QVERIFY(!listing->isActive());

    // Unplugged and back: the reader waiting for it opens it again by itself.
    QPointer<FootPedalWorker> reader = pedal.reader();
    fake::unplug(vec, QStringLiteral("gone"));
    QTRY_VERIFY(!last_connected());
    // With the pedal gone the listing has to resume, since it is how another pedal would be
    // noticed.
    QVERIFY(listing->isActive());
    fake::replug(vec);
    // Looking while the old reader is about to reopen the pedal must not replace that reader; the
    // next line compares the two.
    pedal.hotplug()->look();
    QCOMPARE(pedal.reader(), reader.data());
    QTRY_VERIFY(last_connected());

    // Another pedal in its place: the reader waiting for the first gives way.
    fake::unplug(vec, QStringLiteral("gone"));
    QTRY_VERIFY(!last_connected());
    fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1, 1);
    pedal.hotplug()->look();
    // The old reader is already deleted when look() returns, so the two never compete.
    QVERIFY(reader.isNull());
    QTRY_VERIFY(last_connected());
    // This pedal was added without a product name, so the name shown has to come from somewhere
    // other than the device.
    QCOMPARE(status.last().at(2).toString(), QStringLiteral("RS28H/N"));

    // Stopped, as the settings dialog has it: nothing is looked for until the next start.
    pedal.stop(PedalController::REPLACE_WAIT_MS);
    // stop() ends the listing as well as the reader. Otherwise the next tick could open a pedal
    // while another part of the program wants it free.
    QVERIFY(!listing->isActive());
    fake::add_pedal(PHILIPS_VID, PHILIPS_ACC2330_PID, std::nullopt, 1, 2);
    // Even an explicit look with a known pedal present starts nothing while the controller is
    // stopped.
    pedal.hotplug()->look();
    QVERIFY(!pedal.reader());
}

// Readers, timers and queued signals need only a QCoreApplication, so the test runs without a
// display.
QTEST_GUILESS_MAIN(TestPedalController)
#include "tst_pedal_controller.moc"
