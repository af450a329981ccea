/*
 * Checks the HID adapter and the pedal listing against a simulated hidapi, so no hardware is
 * needed. A test describes interfaces to the fake with add_pedal or add_interface, calls HidDevice
 * or FootPedalWorker::list_devices, then compares what they return with what the fake recorded,
 * such as its open handles. The fake's state and the HID_AVAILABLE flag are shared by the tests,
 * and init() puts both back before each one. Failures of the adapter arrive as HidError and are
 * compared by their text.
 */
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_devices.h"
#include "support/fake_hidapi.h"

#include <QtTest>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

class TestHidDevice : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void availability();
    void interfaces_of_one_model();
    void two_pedals_of_one_model();
    void listing_skips_foreign_and_unusable_entries();
    void listing_keeps_only_the_pedals_of_mixed_vendors();
    void listing_without_hid_support_or_enumeration();
    void open_by_path_or_ids();
    void open_failures_data();
    void open_failures();
    void read_and_mode();
    void closed_adapter();
};

// The reset has to come first, because decide_hid_available() takes its answer from the state of
// the fake. Deciding again also restores HID_AVAILABLE after a test that left it false.
void TestHidDevice::init() {
    fake::reset();
    QVERIFY(decide_hid_available());
}

void TestHidDevice::cleanupTestCase() {
    fake::reset();
}

void TestHidDevice::availability() {
    QVERIFY(HID_AVAILABLE);
    QVERIFY(fake::initialised());

    // The decision is not kept from the first call: once initialisation fails, a new call returns
    // false and clears the flag that the earlier one had set.
    fake::set_init_fails(true);
    QVERIFY(!decide_hid_available());
    QVERIFY(!HID_AVAILABLE);

    // hidapi gives no list both for an empty system and for a failure: neither turns
    // pedal support off.
    fake::reset();
    fake::set_enumerate_fails(true);
    QVERIFY(decide_hid_available());
    QVERIFY(HID_AVAILABLE);
}

void TestHidDevice::interfaces_of_one_model() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 3);

    const auto interfaces = HidDevice::paths_for(OLYMPUS_VID, 0x0111);
    QCOMPARE(interfaces.size(), std::size_t(3));
    for (int n = 0; n < 3; ++n) {
        QCOMPARE(interfaces[n].path, paths[n]);
        QCOMPARE(interfaces[n].interface, n);
    }
    QCOMPARE(interfaces[0].usage_page, std::uint16_t(0x000c));
    QCOMPARE(interfaces[1].usage_page, std::uint16_t(0xff00));
    QCOMPARE(interfaces[2].usage, std::uint16_t(3));

    // The listing has one row per model, not per interface: three interfaces give one device,
    // which carries the path and number of the first.
    const auto devices = FootPedalWorker::list_devices();
    QCOMPARE(devices.size(), std::size_t(1));
    QCOMPARE(devices[0].vendor_id, OLYMPUS_VID);
    QCOMPARE(devices[0].product_id, std::uint16_t(0x0111));
    QCOMPARE(devices[0].path, paths[0]);
    QCOMPARE(devices[0].interface_number, 0);
    QCOMPARE(devices[0].product_string, std::optional<QString>(QStringLiteral("RS28")));
}

// The listing tells devices apart by vendor and product id alone, so the second pedal leaves no
// trace there. paths_for() still returns the interfaces of both, 2 + 2 = 4, pedal after pedal, so
// its result may span several physical units.
void TestHidDevice::two_pedals_of_one_model() {
    const auto first = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("Un"), 2, 1);
    const auto second = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("Deux"), 2, 2);

    const auto devices = FootPedalWorker::list_devices();
    QCOMPARE(devices.size(), std::size_t(1));
    QCOMPARE(devices[0].path, first[0]);
    QCOMPARE(devices[0].product_string, std::optional<QString>(QStringLiteral("Un")));

    const auto interfaces = HidDevice::paths_for(OLYMPUS_VID, 0x0110);
    QCOMPARE(interfaces.size(), std::size_t(4));
    QCOMPARE(interfaces[0].path, first[0]);
    QCOMPARE(interfaces[1].path, first[1]);
    QCOMPARE(interfaces[2].path, second[0]);
    QCOMPARE(interfaces[3].path, second[1]);
}

void TestHidDevice::listing_skips_foreign_and_unusable_entries() {
    fake::add_interface({0x046d, 0xc52b, "mouse", 0, 1, 2, QStringLiteral("Souris")});
    fake::add_interface({OMDS_VID, 0x0293, "", 0, 0, 0, std::nullopt});
    fake::add_interface({OMDS_VID, 0x0293, "om/0", 0, 0, 0, std::nullopt});
    fake::add_interface({OMDS_VID, 0x0293, "om/0", 1, 0, 0, std::nullopt}); // same path again
    fake::add_interface({OMDS_VID, 0x0294, "om-other/0", 0, 0, 0, std::nullopt});
    fake::add_interface({OLYMPUS_VID, 0x0112, "rs31/0", 0, 0, 0, QStringLiteral("RS31")});

    // Three entries have these ids. The one with no path and the repeated om/0 are dropped, and
    // the kept one is the first seen, hence interface 0 and not 1.
    const auto interfaces = HidDevice::paths_for(OMDS_VID, 0x0293);
    QCOMPARE(interfaces.size(), std::size_t(1));
    QCOMPARE(interfaces[0].path, QByteArray("om/0"));
    QCOMPARE(interfaces[0].interface, 0);
    QVERIFY(HidDevice::paths_for(0x046d, 0x0001).empty());

    // Pedals only, first entry of each model whole (even one without a path), in order.
    const auto devices = FootPedalWorker::list_devices();
    QCOMPARE(devices.size(), std::size_t(3));
    // paths_for() drops this entry, the listing does not: being the first of its model, it
    // supplies the row, and the later om/0 does not fill in the path.
    QCOMPARE(devices[0].product_id, std::uint16_t(0x0293));
    QCOMPARE(devices[0].path, QByteArray());
    QCOMPARE(devices[0].product_string, std::optional<QString>());
    QCOMPARE(devices[1].product_id, std::uint16_t(0x0294));
    QCOMPARE(devices[2].vendor_id, OLYMPUS_VID);
}

void TestHidDevice::listing_keeps_only_the_pedals_of_mixed_vendors() {
    // VEC and Philips make keyboards and microphones too; "Détecter les périphériques"
    // lists their pedals alone.
    fake::add_interface({VEC_VID, 0x0405, "xkeys/0", 0, 0, 0, QStringLiteral("X-keys")});
    fake::add_pedal(VEC_VID, VEC_INFINITY_PID, QStringLiteral("VEC USB Footpedal"));
    fake::add_interface(
        {PHILIPS_VID, 0x0c1c, "speechmike/0", 0, 0, 0, QStringLiteral("SpeechMike")});
    fake::add_pedal(PHILIPS_VID, PHILIPS_ACC2310_PID, QStringLiteral("Philips ACC2310"));
    fake::add_pedal(PHILIPS_VID, PHILIPS_ACC2330_PID, std::nullopt, 2);

    const auto devices = FootPedalWorker::list_devices();
    QCOMPARE(devices.size(), std::size_t(3));
    QCOMPARE(devices[0].vendor_id, VEC_VID);
    QCOMPARE(devices[0].product_id, VEC_INFINITY_PID);
    QCOMPARE(devices[1].product_id, PHILIPS_ACC2310_PID);
    QCOMPARE(devices[2].product_id, PHILIPS_ACC2330_PID);
    // Ids are printed in lowercase hexadecimal without leading zeros, so vendor 0x0911 reads
    // 0x911. A pedal with no product string gets a question mark.
    QCOMPARE(detection_message(devices),
             QString::fromUtf8("3 périphérique(s) trouvé(s) :\n\n"
                               "  • VEC USB Footpedal — VID=0x5f3 PID=0xff\n"
                               "  • Philips ACC2310 — VID=0x911 PID=0x1844\n"
                               "  • ? — VID=0x911 PID=0x91a"));
}

void TestHidDevice::listing_without_hid_support_or_enumeration() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
    fake::set_enumerate_fails(true);
    QVERIFY(HidDevice::paths_for(OLYMPUS_VID, 0x0111).empty());
    QVERIFY(FootPedalWorker::list_devices().empty());

    // With enumeration working again, the empty results that follow can only come from the flag.
    fake::set_enumerate_fails(false);
    HID_AVAILABLE = false;
    QVERIFY(HidDevice::paths_for(OLYMPUS_VID, 0x0111).empty());
    QVERIFY(FootPedalWorker::list_devices().empty());
    HidDevice device;
    try {
        device.open(OLYMPUS_VID, 0x0111);
        QFAIL("open succeeded without HID support");
    } catch (const HidError& error) {
        QCOMPARE(error.text(), QStringLiteral("Module hid non disponible"));
    }
    QVERIFY(!device.is_open());
    QCOMPARE(fake::open_handles(), 0);
}

void TestHidDevice::open_by_path_or_ids() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 3);
    {
        HidDevice device;
        // A given path decides which interface is opened; without one, as with by_ids below, the
        // first interface of the model is taken.
        device.open(OLYMPUS_VID, 0x0111, paths[2]);
        QVERIFY(device.is_open());
        QCOMPARE(fake::open_handles(paths[2]), 1);

        HidDevice by_ids;
        by_ids.open(OLYMPUS_VID, 0x0111);
        QCOMPARE(fake::open_handles(paths[0]), 1);

        // Several adapters may hold one interface.
        HidDevice again;
        // The ids play no part once a path is given: 0 and 0 match no pedal here, yet the open
        // succeeds.
        again.open(0, 0, paths[2]);
        QCOMPARE(fake::open_handles(paths[2]), 2);
    }
    // The three adapters have gone out of scope without a close(), so their destructors must have
    // released the handles. opened_paths() is a history in order of opening and outlives them.
    QCOMPARE(fake::open_handles(), 0);
    QCOMPARE(fake::opened_paths(), (std::vector<QByteArray>{paths[2], paths[0], paths[2]}));
}

// A null error marks the rows where no pedal is present; in the others the pedal exists and the
// fake refuses the open with that text.
void TestHidDevice::open_failures_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("expected");

    const QString missing =
        QStringLiteral("unable to open device: ") + fake::missing_device_error();
    QTest::newRow("no such path") << QByteArray("nowhere") << QString() << missing;
    QTest::newRow("no such ids") << QByteArray() << QString() << missing;
    QTest::newRow("access denied")
        << QByteArray("fake-hid/07b4:0111/0/0") << QStringLiteral("Permission denied")
        << QStringLiteral("unable to open device: Permission denied");
    QTest::newRow("hidapi without a text")
        << QByteArray("fake-hid/07b4:0111/0/0") << QStringLiteral("")
        << QStringLiteral("unable to open device: ");
}

void TestHidDevice::open_failures() {
    QFETCH(QByteArray, path);
    QFETCH(QString, error);
    QFETCH(QString, expected);

    std::uint16_t pid = 0x0111;
    if (!error.isNull()) {
        fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1);
        fake::set_open_error(path, error);
    } else {
        // No pedal was added, and the empty path of the second row sends open() to look the model
        // up by its ids.
        pid = 0x0999;
    }
    HidDevice device;
    try {
        device.open(OLYMPUS_VID, pid, path);
        QFAIL("open succeeded");
    } catch (const HidError& failure) {
        QCOMPARE(failure.text(), expected);
        QCOMPARE(QString::fromStdString(failure.what()), expected);
    }
    QVERIFY(!device.is_open());
}

void TestHidDevice::read_and_mode() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1);
    HidDevice device;
    device.open(OLYMPUS_VID, 0x0111);
    device.set_nonblocking(true);

    // Nothing waiting: an empty report at once.
    QVERIFY(device.read(16).empty());

    fake::queue_report(paths[0], {0x00, 0x04, 0x00});
    // This report is longer than the limit of 16 used below: the read returns 16 bytes and the
    // last 4 are lost, not handed to the next read, which finds nothing.
    fake::queue_report(paths[0], std::vector<std::uint8_t>(20, 0xAB));
    QCOMPARE(device.read(16, 500), (std::vector<std::uint8_t>{0x00, 0x04, 0x00}));
    QCOMPARE(device.read(16), std::vector<std::uint8_t>(16, 0xAB));
    QVERIFY(device.read(16).empty());

    // An error is thrown and not returned as an empty report, which already means that nothing is
    // waiting.
    fake::fail_next_read(paths[0], QStringLiteral("read error"));
    try {
        device.read(16);
        QFAIL("read succeeded");
    } catch (const HidError& error) {
        QCOMPARE(error.text(), QStringLiteral("read error"));
    }

    fake::set_nonblocking_error(paths[0], QStringLiteral("ioctl failed"));
    try {
        device.set_nonblocking(false);
        QFAIL("mode change succeeded");
    } catch (const HidError& error) {
        QCOMPARE(error.text(), QStringLiteral("ioctl failed"));
    }
}

void TestHidDevice::closed_adapter() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1);
    HidDevice never_opened;
    never_opened.close();
    never_opened.close();

    HidDevice device;
    device.open(OLYMPUS_VID, 0x0111);
    device.close();
    device.close();
    QVERIFY(!device.is_open());
    QCOMPARE(fake::open_handles(paths[0]), 0);

    // Both ways of being closed, never opened and opened then closed, are tried with both
    // operations: four cases, one and the same error.
    for (HidDevice* d : {&never_opened, &device}) {
        for (int op = 0; op < 2; ++op) {
            try {
                if (op == 0)
                    d->read(16);
                else
                    d->set_nonblocking(true);
                QFAIL("an operation on a closed adapter succeeded");
            } catch (const HidError& error) {
                QCOMPARE(error.text(), QStringLiteral("device closed"));
            }
        }
    }
}

// This main creates a QCoreApplication, enough for tests with no widgets. Since the Q_OBJECT class
// is declared in this source, its moc output has to be included after it.
QTEST_GUILESS_MAIN(TestHidDevice)
#include "tst_pedal_hid_device.moc"
