/*
 * Runs FootPedalWorker on its own thread against a fake hidapi and checks what it delivers. A test
 * adds a pedal to the fake, queues reports on its path, has make() attach a Recorder to a new
 * worker and starts it. The worker turns changes in the report bytes into presses and releases,
 * and its signals reach the Recorder while a QTRY macro runs the event loop. The Recorder is
 * connected before start(), so the first status cannot be missed. Afterwards cleanup() ends the
 * thread and checks that no handle is left open.
 */
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/pedal_devices.h"
#include "support/fake_hidapi.h"

#include <QtTest>

#include <chrono>
#include <memory>
#include <thread>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

using Reports = QList<QByteArray>;
Q_DECLARE_METATYPE(orvalis::PedalButtons)

namespace {

// Collects what a reader delivers, on the thread this object lives on.
class Recorder : public QObject {
public:
    // With this as context object the lambdas run on the recorder's thread, queued when the worker
    // emits from its own. Events and statuses go to separate lists, so the order between an event
    // and a status is not recorded.
    explicit Recorder(FootPedalWorker* worker) {
        connect(worker, &FootPedalWorker::pedal_pressed, this,
                [this](PedalAction a) { record(QStringLiteral("press:") + pedal_action_name(a)); });
        connect(worker, &FootPedalWorker::pedal_released, this, [this](PedalAction a) {
            record(QStringLiteral("release:") + pedal_action_name(a));
        });
        connect(worker, &FootPedalWorker::connection_changed, this,
                [this](bool connected, const QString& s) {
                    states << connected;
                    statuses << s;
                    // Once false it stays false, so one check at the end of a test covers the
                    // deliveries before it.
                    on_gui_thread = on_gui_thread && QThread::currentThread() == thread();
                });
    }
    void record(const QString& event) {
        events << event;
        on_gui_thread = on_gui_thread && QThread::currentThread() == thread();
    }
    int count_status(const QString& s) const { return static_cast<int>(statuses.count(s)); }

    QStringList events;
    QList<bool> states; // connected or not, with each status
    QStringList statuses;
    bool on_gui_thread = true;
};

// Without iface the profile names no interface, and the worker picks the pedal by its ids.
PedalProfile profile_for(std::uint16_t pid, PedalButtons buttons,
                         std::optional<int> iface = std::nullopt) {
    PedalProfile p;
    p.vendor_id = OLYMPUS_VID;
    p.product_id = pid;
    p.buttons = std::move(buttons);
    p.hid_interface = iface;
    return p;
}

// QByteArray holds char, which may be signed: 0xff can be -1 there and becomes 255 again in
// uint8_t.
std::vector<std::uint8_t> bytes(const QByteArray& a) {
    return {a.begin(), a.end()};
}

const QString connected = QString::fromUtf8("Pédalier connecté");

QString disconnected(const QString& error) {
    return QString::fromUtf8("Pédalier déconnecté (%1)").arg(error);
}

} // namespace

class TestPedalReader : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init and cleanup around each row of a data-driven test as well, so a row
    // starts with a fresh fake and no worker.
    void init();
    void cleanup();

    void match_data();
    void match();
    void reports_data();
    void reports();
    void unplug_and_reconnect();
    void failure_releases_held_pedals_data();
    void failure_releases_held_pedals();
    void flood_is_coalesced();
    void opens_the_profile_interface_data();
    void opens_the_profile_interface();
    void failed_attempts_data();
    void failed_attempts();
    void stop_before_start_is_kept();
    void stop_while_waiting_to_retry();

private:
    std::unique_ptr<FootPedalWorker> make(PedalProfile profile);
    // A failed check returns from the test at once. As members, the worker and its recorder
    // outlive that return, and cleanup() can still stop the thread.
    std::unique_ptr<FootPedalWorker> _worker;
    std::unique_ptr<Recorder> _rec;
};

void TestPedalReader::init() {
    fake::reset();
    // A failure in init() keeps the test body from running.
    QVERIFY(decide_hid_available());
}

void TestPedalReader::cleanup() {
    // match() calls a static function and makes no worker, so there may be nothing to stop.
    if (_worker) {
        _worker->stop();
        // Destroying a QThread that still runs aborts the program, so its end is awaited before
        // the resets below.
        QVERIFY(_worker->wait(3000));
    }
    // The recorder goes first: its connections end, and calls still queued for it are dropped.
    _rec.reset();
    _worker.reset();
    // Counted once the reader has gone, so a handle still open here would stay open.
    QCOMPARE(fake::open_handles(), 0);
}

// Also replaces _rec. The caller puts the returned worker in _worker, where cleanup() finds it.
std::unique_ptr<FootPedalWorker> TestPedalReader::make(PedalProfile profile) {
    auto worker = std::make_unique<FootPedalWorker>(std::move(profile));
    _rec = std::make_unique<Recorder>(worker.get());
    return worker;
}

void TestPedalReader::match_data() {
    QTest::addColumn<int>("prev");
    QTest::addColumn<int>("curr");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("was");
    QTest::addColumn<bool>("now");

    QTest::newRow("bit set") << 0x00 << 0x04 << 4 << false << true;
    // For a single-bit value only that bit counts: 0x0e & 4 is 4, so the pedal is still down
    // although bits 2 and 8 came up.
    QTest::newRow("bit kept among others") << 0x04 << 0x0e << 4 << true << true;
    QTest::newRow("bit cleared") << 0x06 << 0x02 << 4 << true << false;
    QTest::newRow("other bits only") << 0x02 << 0x0a << 4 << false << false;
    QTest::newRow("bit 1") << 0x00 << 0x01 << 1 << false << true;
    QTest::newRow("bit 128") << 0x80 << 0x7f << 128 << true << false;
    QTest::newRow("exact reached") << 0x00 << 0x1e << 0x1e << false << true;
    // 0x1e has four bits set, so the byte must equal it. 0x1f holds those four and one more, and
    // counts as let go.
    QTest::newRow("exact left for a superset") << 0x1e << 0x1f << 0x1e << true << false;
    QTest::newRow("exact needs all bits") << 0x00 << 0x06 << 0x1e << false << false;
    // Zero is not a single bit, so it is compared whole: 0x00 matches and 0x01 does not. Such a
    // binding is down while the byte is 0.
    QTest::newRow("value 0 is exact") << 0x00 << 0x01 << 0 << true << false;
}

void TestPedalReader::match() {
    QFETCH(int, prev);
    QFETCH(int, curr);
    QFETCH(int, value);
    QFETCH(bool, was);
    QFETCH(bool, now);
    // The pair reads (was, now): false to true is a press, true to false a release, and two equal
    // halves give no event.
    QCOMPARE(FootPedalWorker::match(prev, curr, value), std::make_pair(was, now));
}

void TestPedalReader::reports_data() {
    QTest::addColumn<PedalButtons>("buttons");
    QTest::addColumn<QStringList>("reports"); // hexadecimal, as read from the pedal
    QTest::addColumn<QStringList>("expected");

    const PedalButtons rs28 = DEFAULT_BUTTONS();
    // Byte 1 goes 0, 2, 6, 4, 0, with play on bit 2 and rewind on bit 4: 6 adds rewind, 4 drops
    // play, 0 drops rewind.
    QTest::newRow("press and release order")
        << rs28 << QStringList{"0000", "0002", "0006", "0004", "0000"}
        << QStringList{"press:play", "press:rewind", "release:play", "release:rewind"};
    // On the first connection the first report is compared with zeros, so a pedal already down
    // gives a press. After a reconnection it gives none, as unplug_and_reconnect shows.
    QTest::newRow("held while connecting")
        << rs28 << QStringList{"0004", "0000"} << QStringList{"press:rewind", "release:rewind"};
    // 6 is 2 + 4, and 0x0e adds 8. Events of one report follow the bindings, rewind before play,
    // not the order of the bits.
    QTest::newRow("two in one report, in binding order")
        << rs28 << QStringList{"0006", "000e", "0000"}
        << QStringList{"press:rewind",   "press:play",   "press:forward",
                       "release:rewind", "release:play", "release:forward"};
    // Extra zero bytes at the end change nothing: 00020000 is the same state as 0002.
    QTest::newRow("identical reports are silent")
        << rs28 << QStringList{"0002", "0002", "00020000", "0002"} << QStringList{"press:play"};
    // Byte 2 goes 1e, 1f, 1e, 00, ff: the pedal is down only at 1e, and the step from 00 to ff is
    // silent because neither equals it.
    QTest::newRow("exact value") << PedalButtons{{"rewind", {2, 0x1e}}}
                                 << QStringList{"00001e", "00001f", "00001e", "000000", "0000ff"}
                                 << QStringList{"press:rewind", "release:rewind", "press:rewind",
                                                "release:rewind"};
    // The one-byte report has no byte 5, which then reads as 0 and releases play. In the last
    // report byte 5 is 02 again; the 03 after it is byte 6, which nothing binds.
    QTest::newRow("short report padded with zeros")
        << PedalButtons{{"play", {5, 2}}} << QStringList{"000000000002", "00", "00000000000203"}
        << QStringList{"press:play", "release:play", "press:play"};
    // 0x07 sets the bits of all three bindings, but only play is heard: stop is no action, and
    // Rewind does not match because case counts.
    QTest::newRow("names that are no action")
        << PedalButtons{{"stop", {1, 1}}, {"Rewind", {1, 4}}, {"play", {1, 2}}}
        << QStringList{"0007", "0000"} << QStringList{"press:play", "release:play"};
    // Forty digits make 20 bytes, so byte 16 is present and still ignored: usable indexes run from
    // 0 to 15. A bad index drops its own binding and leaves play working.
    QTest::newRow("byte index outside the report")
        << PedalButtons{{"far", {16, 1}}, {"before", {-1, 1}}, {"play", {1, 2}}}
        << QStringList{QString(40, QLatin1Char('f'))} << QStringList{"press:play"};
}

void TestPedalReader::reports() {
    QFETCH(PedalButtons, buttons);
    QFETCH(QStringList, reports);
    QFETCH(QStringList, expected);

    // A last report that only this extra binding sees: once it arrives, everything before
    // it has been delivered, so the list must match exactly. No row binds byte 15.
    buttons.push_back({QStringLiteral("forward"), {15, 0x5a}});
    expected << QStringLiteral("press:forward");

    const auto path = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1)[0];
    std::vector<std::uint8_t> last;
    for (const auto& hex : reports) {
        last = bytes(QByteArray::fromHex(hex.toLatin1()));
        fake::queue_report(path, last);
    }
    // The final report repeats the last one except at byte 15, so pedals still held get no
    // release. Resizing pads a short report with zeros and cuts the 20-byte one to 16. 0x5a has
    // several bits and is matched exactly, so the 0xff that row has in byte 15 does not trigger it
    // early.
    last.resize(16);
    last[15] = 0x5a;
    fake::queue_report(path, last);

    _worker = make(profile_for(0x0111, buttons));
    _worker->start();
    QTRY_COMPARE(_rec->events, expected);
    // A single status shows that the connection never dropped while the reports were read.
    QCOMPARE(_rec->statuses, QStringList{connected});
    QVERIFY(_rec->on_gui_thread);
}

void TestPedalReader::unplug_and_reconnect() {
    const auto path = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1)[0];
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    _worker->start();
    QTRY_COMPARE(_rec->statuses, QStringList{connected});

    fake::queue_report(path, {0x00, 0x04});
    QTRY_COMPARE(_rec->events, QStringList{"press:rewind"});

    // This error text appears in none of the expected statuses, which say in French that the pedal
    // is absent or unplugged.
    fake::unplug(path, QStringLiteral("Input/output error"));
    const QString read_failed =
        disconnected(QString::fromUtf8("lecture impossible : pédalier absent ou débranché"));
    const QString open_failed =
        disconnected(QString::fromUtf8("ouverture impossible : pédalier absent ou débranché"));
    // Looks for the text anywhere in the list, since the number of failed attempts by now depends
    // on timing. Finding it proves that the reader tried to reopen after the read failed.
    QTRY_VERIFY(_rec->statuses.contains(open_failed));
    // The handle is closed on the reader's thread, so the count is polled.
    QTRY_COMPARE(fake::open_handles(), 0);
    // The pedal it had reported held is let go with the failure.
    QCOMPARE(_rec->events, (QStringList{"press:rewind", "release:rewind"}));

    // Back again: connected, and the pedal still held is the state it is in, not a press.
    fake::replug(path);
    fake::queue_report(path, {0x00, 0x04});
    QTRY_COMPARE(_rec->count_status(connected), 2);
    QTRY_COMPARE(fake::pending_reports(path), std::size_t(0));
    // Let go, pressed again: only the new press counts.
    fake::queue_report(path, {0x00, 0x00});
    fake::queue_report(path, {0x00, 0x04});
    QTRY_COMPARE(_rec->events, (QStringList{"press:rewind", "release:rewind", "press:rewind"}));

    QCOMPARE(_rec->statuses.at(1), read_failed);
    // From index 2 up to the last but one, the statuses are failed reopenings, as many as the
    // timing allowed.
    for (int i = 2; i < _rec->statuses.size() - 1; ++i)
        QCOMPARE(_rec->statuses.at(i), open_failed);
    QCOMPARE(_rec->statuses.last(), connected);
    // The state travels beside the text: connected only with the two connections.
    QList<bool> states(_rec->statuses.size(), false);
    states.first() = true;
    states.last() = true;
    QCOMPARE(_rec->states, states);

    // Ending reports nothing.
    const int before = _rec->statuses.size();
    _worker->stop();
    QVERIFY(_worker->wait(3000));
    // Signals sent before the thread ended may still be queued; without this pass the count below
    // would miss them.
    QCoreApplication::processEvents();
    QCOMPARE(_rec->statuses.size(), before);
    QCOMPARE(fake::open_handles(), 0);
}

void TestPedalReader::failure_releases_held_pedals_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("unplugged") << "unplug";
    QTest::newRow("read fails, pedal stays") << "read";
}

void TestPedalReader::failure_releases_held_pedals() {
    QFETCH(QString, failure);
    const auto path = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1)[0];
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    _worker->start();
    QTRY_COMPARE(_rec->statuses, QStringList{connected});

    // Rewind and forward held, play pressed and let go.
    fake::queue_report(path, {0x00, 0x02});
    fake::queue_report(path, {0x00, 0x0c});
    // 0x0c is 4 + 8, so the second report presses rewind, releases play and presses forward. The
    // release stands in the middle because the bindings are gone through in order, not presses
    // first.
    QTRY_COMPARE(_rec->events,
                 (QStringList{"press:play", "press:rewind", "release:play", "press:forward"}));
    if (failure == QLatin1String("unplug")) {
        fake::unplug(path, QStringLiteral("gone"));
        // Waits until the failure has been told. A replug made too early could restore the pedal
        // before the reader noticed that it had gone.
        QTRY_VERIFY(_rec->statuses.size() >= 2);
        fake::replug(path);
    } else {
        // The pedal stays listed, so the reader has to close and reopen it without any replug.
        fake::fail_next_read(path, QStringLiteral("Broken pipe"));
    }
    QTRY_COMPARE(_rec->count_status(connected), 2);
    // Released, in the binding order, before the failure was told.
    QCOMPARE(_rec->events, (QStringList{"press:play", "press:rewind", "release:play",
                                        "press:forward", "release:rewind", "release:forward"}));
    // The first report after the reopen is the pedal's state: forward still held is no press,
    // and its release none either.
    fake::queue_report(path, {0x00, 0x08});
    fake::queue_report(path, {0x00, 0x00});
    fake::queue_report(path, {0x00, 0x02});
    // Six events came before the reopening; 0x08 and then 0x00 add none, so the press of play from
    // 0x02 is the seventh.
    QTRY_COMPARE(_rec->events.size(), 7);
    QCOMPARE(_rec->events.last(), QStringLiteral("press:play"));
}

void TestPedalReader::flood_is_coalesced() {
    // Must be even: the last index, 19999, is then odd and queues 0x00, leaving rewind released as
    // the checks below expect.
    constexpr int FLOOD = 20000;
    const auto path = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1)[0];
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    // The rewind pedal flips at every report, ending released; the GUI thread takes nothing
    // until the reader has read them all.
    for (int i = 0; i < FLOOD; ++i)
        fake::queue_report(path, {0x00, static_cast<std::uint8_t>(i % 2 == 0 ? 0x04 : 0x00)});
    _worker->start();
    // A bare loop instead of QTRY, which would run the event loop and deliver signals during the
    // flood. The deadline keeps a stuck reader from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fake::pending_reports(path) != 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // Tells an emptied queue from a deadline that ran out.
    QCOMPARE(fake::pending_reports(path), std::size_t(0));

    // A press after the flood arrives at once, behind a few of the flood's changes only,
    // which end in the state the pedal was left in.
    fake::queue_report(path, {0x00, 0x02});
    QTRY_VERIFY(!_rec->events.isEmpty() && _rec->events.last() == QLatin1String("press:play"));
    // Two press-and-release cycles at most, twice if the reader was still reading when the
    // first were taken.
    QVERIFY2(_rec->events.size() <= 9, qPrintable(QString::number(_rec->events.size())));
    // The limit of 9 is two batches of two press-and-release cycles, 2 x 2 x 2 = 8 events, plus
    // the press of play, which is cut off here.
    const QStringList flood = _rec->events.mid(0, _rec->events.size() - 1);
    QVERIFY(!flood.isEmpty());
    // Whole cycles may be dropped, but not half of one: the events left must still alternate from
    // a press to a final release, or rewind would seem held.
    QCOMPARE(flood.last(), QStringLiteral("release:rewind"));
    for (int i = 0; i < flood.size(); ++i)
        QCOMPARE(flood[i],
                 i % 2 == 0 ? QStringLiteral("press:rewind") : QStringLiteral("release:rewind"));
}

void TestPedalReader::opens_the_profile_interface_data() {
    QTest::addColumn<std::optional<int>>("iface");
    QTest::addColumn<int>("opened");

    QTest::newRow("by ids") << std::optional<int>() << 0;
    QTest::newRow("interface 2") << std::optional<int>(2) << 2;
    QTest::newRow("interface 1") << std::optional<int>(1) << 1;
    // An interface that the pedal does not have is no failure: the worker falls back to the ids
    // and opens the first path.
    QTest::newRow("interface not listed, by ids") << std::optional<int>(7) << 0;
}

void TestPedalReader::opens_the_profile_interface() {
    QFETCH(std::optional<int>, iface);
    QFETCH(int, opened);

    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0112, std::nullopt, 3);
    // Each interface gets the same report, so play is pressed whichever one is opened. Only the
    // opened paths below tell which it was.
    for (const auto& p : paths)
        fake::queue_report(p, {0x00, 0x02});
    _worker = make(profile_for(0x0112, DEFAULT_BUTTONS(), iface));
    _worker->start();
    QTRY_COMPARE(_rec->events, QStringList{"press:play"});
    // The rows use the interface number as index into paths. The list must hold this one path, so
    // trying another interface first would fail as well.
    QCOMPARE(fake::opened_paths(), std::vector<QByteArray>{paths[opened]});
    QCOMPARE(fake::pending_reports(paths[opened]), std::size_t(0));
}

void TestPedalReader::failed_attempts_data() {
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");

    // Said in French, whatever hidapi says; a text it cannot tell follows a French lead.
    QTest::newRow("no pedal") << "absent"
                              << disconnected(QString::fromUtf8(
                                     "ouverture impossible : pédalier absent ou débranché"));
    QTest::newRow("no access") << "denied"
                               << disconnected(QString::fromUtf8(
                                      "ouverture impossible : accès refusé, voir Aide → Règle "
                                      "udev pédalier"));
    QTest::newRow("busy") << "busy"
                          << disconnected(QString::fromUtf8(
                                 "ouverture impossible : utilisé par un autre programme"));
    // This failure comes after the open has succeeded, so it is the row where the reader holds a
    // handle that it must close again.
    QTest::newRow("mode change fails")
        << "mode" << disconnected(QString::fromUtf8("réglage impossible : Bad descriptor"));
    QTest::newRow("no hid support")
        << "nohid" << disconnected(QStringLiteral("Module hid non disponible"));
}

void TestPedalReader::failed_attempts() {
    QFETCH(QString, scenario);
    QFETCH(QString, expected);

    // The absent scenario adds nothing to the fake, so the opening itself finds no pedal.
    if (scenario != QLatin1String("absent")) {
        const auto path = fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1)[0];
        if (scenario == QLatin1String("denied"))
            fake::set_open_error(path, QStringLiteral("Permission denied"));
        if (scenario == QLatin1String("busy"))
            fake::set_open_error(path, QStringLiteral("Device or resource busy"));
        if (scenario == QLatin1String("mode"))
            fake::set_nonblocking_error(path, QStringLiteral("Bad descriptor"));
        if (scenario == QLatin1String("nohid"))
            HID_AVAILABLE = false;
    }
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    _worker->start();
    QTRY_VERIFY(!_rec->statuses.isEmpty());
    // Only the first status is compared, because retries may already have added more.
    QCOMPARE(_rec->statuses.first(), expected);
    QTRY_COMPARE(fake::open_handles(), 0);
    // A failed attempt does not end the thread, not even with hid support missing.
    QVERIFY(_worker->isRunning());
}

void TestPedalReader::stop_before_start_is_kept() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, std::nullopt, 1);
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    // The request has to outlast start(): if starting cleared it, the reader would run on and the
    // wait below would time out.
    _worker->stop();
    _worker->start();
    QVERIFY(_worker->wait(3000));
    // Delivers whatever the thread may have sent, so an empty list means that nothing was sent
    // rather than not yet received.
    QCoreApplication::processEvents();
    QVERIFY(_rec->statuses.isEmpty());
    // Checked beside the statuses, since an opening could happen without being told. The pedal is
    // there, so only the early stop accounts for the empty list.
    QVERIFY(fake::opened_paths().empty());
}

void TestPedalReader::stop_while_waiting_to_retry() {
    _worker = make(profile_for(0x0111, DEFAULT_BUTTONS()));
    _worker->start();
    // The fake has no pedal, so the first status is a failed opening, after which the reader goes
    // into its pause.
    QTRY_COMPARE(_rec->statuses.size(), 1);
    _worker->stop();
    // Well within the one-second pause between attempts.
    QVERIFY(_worker->wait(500));
}

// QCoreApplication is enough here too: queued signals need an event loop but no display.
QTEST_GUILESS_MAIN(TestPedalReader)
#include "tst_pedal_reader.moc"
