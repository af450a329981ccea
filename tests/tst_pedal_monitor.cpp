/*
 * Checks the raw report monitor of the pedals, both the worker that reads a device in its own
 * thread and the dialog that displays what it reads. A report goes from the fake's queue through
 * the worker's raw_data signal to the dialog's log, in the form that format_report() gives it.
 * Because the reading happens in the background, results are awaited with the QTRY macros, which
 * also run the event loop that delivers them. init() resets the fake and the availability flag
 * before each test.
 */
#include "appearance/palette.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/hid_test_worker.h"
#include "pedal/core/pedal_devices.h"
#include "pedal/ui/hid_test_dialog.h"
#include "support/fake_hidapi.h"
#include "support/glyph_widths.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFontInfo>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextBlock>
#include <QtTest>

#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

class TestPedalMonitor : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanupTestCase();

    void entry_format_data();
    void entry_format();
    void log_keeps_the_last_200_lines();
    void worker_reads_the_first_interface_unpadded();
    void worker_ends_silently_on_failure_data();
    void worker_ends_silently_on_failure();
    void dialog_shows_reports_and_stops_on_close();
    void dialog_without_hid_support();
    void log_is_fixed_pitch_under_the_application_style();
};

void TestPedalMonitor::init() {
    fake::reset();
    QVERIFY(decide_hid_available());
}

void TestPedalMonitor::cleanupTestCase() {
    fake::reset();
}

void TestPedalMonitor::entry_format_data() {
    QTest::addColumn<QByteArray>("report");
    QTest::addColumn<QString>("entry");
    QTest::newRow("3 bytes") << QByteArray::fromHex("000400")
                             << QStringLiteral("Hex: 00 04 00\n"
                                               "     [0]=00000000 [1]=00000100 [2]=00000000\n");
    // The hexadecimal line shows all eight bytes, the bit line only the first four. 0xAB is
    // written with its high bit first, as 10101011.
    QTest::newRow("8 bytes") << QByteArray::fromHex("01ab0480000000ff")
                             << QStringLiteral("Hex: 01 AB 04 80 00 00 00 FF\n"
                                               "     [0]=00000001 [1]=10101011 [2]=00000100 "
                                               "[3]=10000000\n");
    QTest::newRow("1 byte") << QByteArray::fromHex("ff")
                            << QStringLiteral("Hex: FF\n     [0]=11111111\n");
}

void TestPedalMonitor::entry_format() {
    QFETCH(QByteArray, report);
    QFETCH(QString, entry);
    QCOMPARE(HidTestDialog::format_report(report), entry);
}

void TestPedalMonitor::log_keeps_the_last_200_lines() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27"));
    fake::queue_report(paths[0], {0x00, 0x04, 0x00});
    HidTestDialog dialog(OLYMPUS_VID, 0x0110);
    QPlainTextEdit* log = dialog.findChild<QPlainTextEdit*>(QStringLiteral("hid_log"));
    QVERIFY(log);
    dialog.ensurePolished(); // the font comes from a style rule
    QCOMPARE(log->font().family(), QStringLiteral("Monospace"));
    QCOMPARE(log->font().pointSize(), 10);
    QVERIFY(log->isReadOnly());

    // An entry makes three blocks: its two lines, and the empty one left by its final newline.
    QTRY_COMPARE(log->document()->blockCount(), 3);
    QCOMPARE(log->document()->firstBlock().text(), QStringLiteral("Hex: 00 04 00"));
    QCOMPARE(log->document()->lastBlock().text(), QString());

    for (int i = 1; i < 70; ++i) {
        fake::queue_report(paths[0], {std::uint8_t(i)});
    }
    // 70 entries of three lines: the ten oldest lines are gone.
    QTRY_VERIFY(log->toPlainText().endsWith(QStringLiteral("Hex: 45\n     [0]=01000101\n")));
    QCOMPARE(log->document()->blockCount(), 200);
    const QString text = log->toPlainText();
    QVERIFY(!text.contains(QStringLiteral("Hex: 00 04 00")));
    QVERIFY(!text.contains(QStringLiteral("Hex: 03\n")));
    // 70 x 3 = 210 lines, so 10 are cut: the nine of the first report and of reports 1 and 2, then
    // the Hex line of report 3. The log therefore starts in the middle of an entry.
    QVERIFY(text.startsWith(QStringLiteral("     [0]=00000011\n\nHex: 04\n")));
    QVERIFY(text.endsWith(QStringLiteral("Hex: 45\n     [0]=01000101\n")));
}

void TestPedalMonitor::worker_reads_the_first_interface_unpadded() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
    fake::queue_report(paths[0], {0x00, 0x04, 0x00});
    fake::queue_report(paths[1], {0x01});
    // Nine zero bytes have to arrive as nine: neither the zeros nor the length may be trimmed.
    fake::queue_report(paths[0], {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});

    HidTestWorker worker(OLYMPUS_VID, 0x0111);
    QList<QByteArray> reports;
    // With the test object as context the lambda runs in the test's thread, so the list needs no
    // lock.
    connect(&worker, &HidTestWorker::raw_data, this,
            [&reports](const QByteArray& r) { reports << r; });
    worker.start();
    QTRY_COMPARE(reports.size(), 2);
    QCOMPARE(reports[0], QByteArray::fromHex("000400"));
    QCOMPARE(reports[1], QByteArray(9, '\0'));
    QCOMPARE(fake::opened_paths(), std::vector<QByteArray>{paths[0]});

    // The handle count means something only once the thread has ended, hence the wait before it.
    worker.stop();
    QVERIFY(worker.wait(1000));
    QCOMPARE(fake::open_handles(), 0);
    // The report of the second interface is still queued, which shows that the worker read the
    // first one alone.
    QCOMPARE(fake::pending_reports(paths[1]), std::size_t(1));
}

void TestPedalMonitor::worker_ends_silently_on_failure_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("no pedal") << QStringLiteral("absent");
    QTest::newRow("open refused") << QStringLiteral("open");
    QTest::newRow("mode refused") << QStringLiteral("mode");
    QTest::newRow("read fails") << QStringLiteral("read");
}

void TestPedalMonitor::worker_ends_silently_on_failure() {
    QFETCH(QString, failure);
    if (failure != QStringLiteral("absent")) {
        const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, std::nullopt);
        if (failure == QStringLiteral("open")) {
            fake::set_open_error(paths[0], QStringLiteral("Permission denied"));
        } else if (failure == QStringLiteral("mode")) {
            fake::set_nonblocking_error(paths[0], QStringLiteral("ioctl failed"));
        } else {
            fake::fail_next_read(paths[0], QStringLiteral("I/O error"));
        }
    }
    HidTestWorker worker(OLYMPUS_VID, 0x0110);
    QSignalSpy data(&worker, &HidTestWorker::raw_data);
    worker.start();
    // Nobody stops it: it ends by itself.
    QVERIFY(worker.wait(2000));
    QCOMPARE(data.size(), 0);
    // The mode and read failures come after a successful open, so this count checks that the
    // worker closes the device on its way out.
    QCOMPARE(fake::open_handles(), 0);
}

void TestPedalMonitor::dialog_shows_reports_and_stops_on_close() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27"));
    auto dialog = std::make_unique<HidTestDialog>(OLYMPUS_VID, 0x0110);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Test HID brut — VID=0x7b4 PID=0x110"));
    // The worker is deleted some time after it ends, so a plain pointer could dangle; QPointer
    // turns null instead.
    QPointer<const HidTestWorker> worker = dialog->worker();
    QVERIFY(worker);
    auto* log = dialog->findChild<QPlainTextEdit*>(QStringLiteral("hid_log"));
    QVERIFY(log);

    fake::queue_report(paths[0], {0x00, 0x04, 0x00});
    QTRY_COMPARE(log->toPlainText(),
                 QStringLiteral("Hex: 00 04 00\n     [0]=00000000 [1]=00000100 [2]=00000000\n"));

    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("hid_buttons"));
    QVERIFY(buttons);
    QTest::mouseClick(buttons->button(QDialogButtonBox::Close), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    // Closing has to wait for the thread: when the click returns, the worker has ended, whether or
    // not it has been deleted yet.
    QVERIFY(worker.isNull() || worker->isFinished());
    QCOMPARE(fake::open_handles(), 0);

    // Reports after the close are not shown; the ended worker goes by itself.
    fake::queue_report(paths[0], {0x00, 0x08, 0x00});
    QTRY_VERIFY(worker.isNull());
    QVERIFY(!log->toPlainText().contains(QStringLiteral("08")));
}

void TestPedalMonitor::dialog_without_hid_support() {
    fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27"));
    HID_AVAILABLE = false;
    HidTestDialog dialog(OLYMPUS_VID, 0x0110);
    // The flag matters while the dialog is being constructed, when it is decided whether a worker
    // is created; the checks below hold with support back on.
    HID_AVAILABLE = true;
    QVERIFY(!dialog.worker());
    QCOMPARE(dialog.findChild<QPlainTextEdit*>(QStringLiteral("hid_log"))->toPlainText(),
             QStringLiteral("Module 'hid' non disponible."));
    QVERIFY(fake::opened_paths().empty());
    // Closing must also work when there is no worker to stop.
    dialog.reject();
}

void TestPedalMonitor::log_is_fixed_pitch_under_the_application_style() {
    set_theme(QStringLiteral("light"));
    qApp->setStyleSheet(STYLESHEET);
    // The guard also runs when a failed check leaves the function early, so the style sheet does
    // not reach another test.
    auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27"));
    HidTestDialog dialog(OLYMPUS_VID, 0x0110);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QPlainTextEdit* log = dialog.findChild<QPlainTextEdit*>(QStringLiteral("hid_log"));
    QVERIFY(log);
    // The widget and its document each have a font, and these could differ under a style sheet, so
    // both are checked. An empty result from uneven_advances() is what passes.
    for (const QFont& font : {log->font(), log->document()->defaultFont()}) {
        const QString odd = test::uneven_advances(font, QStringLiteral("0123456789ABCDEF Hex:[]="));
        QVERIFY2(odd.isEmpty(), qPrintable(odd));
        QCOMPARE(QFontInfo(font).pixelSize(),
                 QFontInfo(QFont(QStringLiteral("Monospace"), 10)).pixelSize());
    }

    // The bit line's first "[" stands under the first hexadecimal digit.
    fake::queue_report(paths[0], {0x01, 0xab, 0x04, 0x80});
    QTRY_COMPARE(log->document()->blockCount(), 3);
    QTextCursor hex(log->document()->findBlockByNumber(0));
    // Column 5 follows "Hex: " on the first line and five spaces on the second. The two x
    // positions agree only if those characters have the same total width, which a proportional
    // font would seldom give.
    hex.setPosition(hex.position() + 5);
    QTextCursor bits(log->document()->findBlockByNumber(1));
    bits.setPosition(bits.position() + 5);
    QCOMPARE(bits.block().text().at(5), QLatin1Char('['));
    QCOMPARE(log->cursorRect(bits).x(), log->cursorRect(hex).x());
    dialog.reject();
}

// The dialogs are widgets, so this main creates a QApplication.
QTEST_MAIN(TestPedalMonitor)
#include "tst_pedal_monitor.moc"
