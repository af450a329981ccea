/*
 * Drives the capture dialog from its constructor to its result and checks the texts, colours,
 * buttons and binding that the user ends up with. The dialog starts its own worker, which reads
 * the fake pedal that init() sets up, so a test queues a report, builds the dialog and waits for
 * the status label to change. The dialog's countdown and its delayed acceptance follow a clock
 * that can be passed in; tests of those steps advance a manual clock to the exact millisecond.
 * Widgets are found by object name, so those names are part of what the tests rely on.
 */
#include "appearance/palette.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_devices.h"
#include "pedal/ui/hid_capture_dialog.h"
#include "support/fake_hidapi.h"
#include "support/glyph_widths.h"
#include "support/manual_clock.h"

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

namespace {

// The 5000 ms of detection also decide the first countdown text, "5s". With the zero baseline, a
// report queued before the dialog is built counts as a press straight away.
HidCaptureWorker::Timing fast() {
    HidCaptureWorker::Timing t;
    t.start_delay_ms = 0;
    t.baseline_ms = 0; // nothing read at rest: the baseline is all zeros
    t.detect_ms = 5000;
    t.result_wait_ms = 5200;
    t.poll_ms = 5;
    return t;
}

// Finds a child by its object name and type. A missing one aborts the run with its name, so
// callers may use the result without a null check.
template <typename T> T* part(const QObject* dialog, const char* name) {
    T* found = dialog->findChild<T*>(QLatin1String(name));
    if (!found)
        qFatal("no %s in the dialog", name);
    return found;
}

QLabel* label(const QObject* dialog, const char* name) {
    return part<QLabel>(dialog, name);
}

QPushButton* button(const QObject* dialog, const char* name) {
    return part<QPushButton>(dialog, name);
}

} // namespace

class TestPedalCaptureDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void first_look();
    void capture_is_accepted_after_a_moment();
    void close_after_capture_rejects_and_discards();
    void failure_offers_a_retry();
    void countdown();
    void raw_bytes_line();
    void cancel_while_capturing();
    void fonts_hold_under_the_application_style();

private:
    // Held by the class so that cleanup() destroys it even when a comparison ends a test early.
    std::unique_ptr<HidCaptureDialog> _dialog;
    // The two interfaces of the pedal added by init(); the position in the list is the interface
    // number shown in the dialog.
    std::vector<QByteArray> _paths;
};

// The theme is set before a dialog is built because the tests compare style sheets with the values
// in COLORS. The pedal is added again each time, since the reset has just removed it.
void TestPedalCaptureDialog::init() {
    fake::reset();
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    _paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
}

// Runs after each test, before the next init() resets the fake, so a dialog and its worker do not
// outlast the devices they use.
void TestPedalCaptureDialog::cleanup() {
    _dialog.reset();
}

void TestPedalCaptureDialog::cleanupTestCase() {
    fake::reset();
}

void TestPedalCaptureDialog::first_look() {
    // Built with the default timing, which gives the "12s" below. No events are processed before
    // the checks, so they see the texts set by the constructor and nothing sent by the worker.
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Play);
    QCOMPARE(_dialog->windowTitle(), QStringLiteral("Capture de touche"));
    QVERIFY(_dialog->isModal());
    QCOMPARE(label(_dialog.get(), "capture_action")->text(),
             QStringLiteral("Appuyez sur la pédale :\nLecture / Pause"));
    _dialog->ensurePolished(); // the fonts come from style rules
    QCOMPARE(label(_dialog.get(), "capture_action")->font().pointSize(), 12);
    QVERIFY(label(_dialog.get(), "capture_action")->font().bold());
    QCOMPARE(label(_dialog.get(), "capture_bytes")->text(), QStringLiteral("—"));
    QCOMPARE(label(_dialog.get(), "capture_status")->text(),
             QStringLiteral("Établissement de la baseline (repos)…"));
    QCOMPARE(label(_dialog.get(), "capture_timer")->text(), QStringLiteral("12s"));
    QCOMPARE(label(_dialog.get(), "capture_timer")->styleSheet(),
             QStringLiteral("color:%1;").arg(COLORS.text_dim));
    // The dialog has not been shown, so isVisible() would be false for all its children.
    // isVisibleTo() tells instead whether the button would appear along with the dialog.
    QVERIFY(!button(_dialog.get(), "capture_retry")->isVisibleTo(_dialog.get()));
    QCOMPARE(button(_dialog.get(), "capture_cancel")->text(), QStringLiteral("Annuler"));
    // The capture belongs to the dialog from construction on, while the binding stays empty until
    // there is a result.
    QVERIFY(_dialog->worker());
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::capture_is_accepted_after_a_moment() {
    // Sent on the second interface, so that the expected interface number 1 cannot be confused
    // with a default of 0.
    fake::queue_report(_paths[1], {0, 0x04});
    auto owned = std::make_unique<test::ManualClock>();
    // The raw pointer is taken before ownership moves into the dialog; it may be used only while
    // the dialog is alive.
    test::ManualClock* clock = owned.get();
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 fast(), std::move(owned));
    QSignalSpy accepted(_dialog.get(), &QDialog::accepted);
    QTRY_COMPARE(label(_dialog.get(), "capture_status")->text(),
                 QStringLiteral("Capturé : byte 1, valeur 0x4  (bitmask, interface 1)"));
    QCOMPARE(label(_dialog.get(), "capture_status")->styleSheet(),
             QStringLiteral("color:%1;font-weight:bold;").arg(COLORS.success));
    QCOMPARE(button(_dialog.get(), "capture_cancel")->text(), QStringLiteral("Fermer"));
    QCOMPARE(label(_dialog.get(), "capture_timer")->text(), QString());
    // The worker is given up as soon as the capture is shown, before the dialog is accepted.
    QVERIFY(!_dialog->worker());

    // Tests the limit from both sides: one millisecond short of the delay nothing is accepted, and
    // the next millisecond accepts exactly once.
    clock->advance(HidCaptureDialog::ACCEPT_DELAY_MS - 1);
    QCOMPARE(accepted.size(), 0);
    clock->advance(1);
    QCOMPARE(accepted.size(), 1);
    QCOMPARE(_dialog->result(), int(QDialog::Accepted));
    QVERIFY(_dialog->binding());
    // The pair holds the byte index first and the value second, here 1 and 4 from the report 00
    // 04.
    QCOMPARE(_dialog->binding()->first, 1);
    QCOMPARE(_dialog->binding()->second, 4);
    QCOMPARE(_dialog->iface_num(), 1);
}

void TestPedalCaptureDialog::close_after_capture_rejects_and_discards() {
    // 0x1e has four bits set, so the status is expected to say "valeur" instead of "bitmask"; its
    // first non-zero byte is at index 2.
    fake::queue_report(_paths[0], {0, 0, 0x1e});
    auto owned = std::make_unique<test::ManualClock>();
    test::ManualClock* clock = owned.get();
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 fast(), std::move(owned));
    QSignalSpy accepted(_dialog.get(), &QDialog::accepted);
    QSignalSpy rejected(_dialog.get(), &QDialog::rejected);
    QTRY_COMPARE(label(_dialog.get(), "capture_status")->text(),
                 QStringLiteral("Capturé : byte 2, valeur 0x1e  (valeur, interface 0)"));

    // This is the cancel button, which reads "Fermer" after a capture. Clicking it during the
    // delay has to reject the dialog and drop the value already captured.
    QTest::mouseClick(button(_dialog.get(), "capture_cancel"), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!_dialog->binding());
    // Nor is it accepted once the moment has passed.
    clock->advance(HidCaptureDialog::ACCEPT_DELAY_MS + 200);
    QCOMPARE(accepted.size(), 0);
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::failure_offers_a_retry() {
    // Removes the pedal that init() added, so that the first attempt finds no interface and fails
    // at once.
    fake::reset();
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 fast());
    const QString message = QStringLiteral("Aucune interface trouvée pour VID=0x7b4 PID=0x111\n"
                                           "Vérifiez les règles udev et la connexion USB.");
    QTRY_COMPARE(label(_dialog.get(), "capture_status")->text(), message);
    QCOMPARE(label(_dialog.get(), "capture_status")->styleSheet(),
             QStringLiteral("color:%1;").arg(COLORS.warning));
    QVERIFY(button(_dialog.get(), "capture_retry")->isVisibleTo(_dialog.get()));
    QCOMPARE(button(_dialog.get(), "capture_cancel")->text(), QStringLiteral("Fermer"));
    QCOMPARE(label(_dialog.get(), "capture_timer")->text(), QString());

    // The pedal is plugged in meanwhile: the retry starts over at the baseline and captures.
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"));
    fake::queue_report(paths[0], {0, 0x08});
    // Nothing was read in the failed attempt, so the line still shows its dash. A text is put in
    // by hand to prove that the retry really clears it.
    label(_dialog.get(), "capture_bytes")->setText(QStringLiteral("[iface 0] 00"));
    QTest::mouseClick(button(_dialog.get(), "capture_retry"), Qt::LeftButton);
    // These checks follow the click without processing events, so the retry must reset the texts
    // and buttons itself and not wait for the new worker's first signal.
    QCOMPARE(label(_dialog.get(), "capture_bytes")->text(), QStringLiteral("—"));
    // The seconds of the detection again (5 in fast()).
    QCOMPARE(label(_dialog.get(), "capture_timer")->text(), QStringLiteral("5s"));
    QVERIFY(!button(_dialog.get(), "capture_retry")->isVisibleTo(_dialog.get()));
    QCOMPARE(button(_dialog.get(), "capture_cancel")->text(), QStringLiteral("Annuler"));
    // The warning colour of the failure has to be gone too, otherwise the new attempt would begin
    // looking like an error.
    QCOMPARE(label(_dialog.get(), "capture_status")->styleSheet(), QString());
    QTRY_COMPARE(label(_dialog.get(), "capture_status")->text(),
                 QStringLiteral("Capturé : byte 1, valeur 0x8  (bitmask, interface 0)"));
}

// The seconds left of the detection, held at 0 until the capture ends, then cleared.
void TestPedalCaptureDialog::countdown() {
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind);
    QCOMPARE(label(_dialog.get(), "capture_timer")->text(), QStringLiteral("12s"));
    // The first dialog is destroyed before the second is built on the same pedal, so only one
    // capture uses it at a time.
    _dialog.reset();

    HidCaptureWorker::Timing timing = fast();
    // Two seconds are enough to see the countdown pass through 2, 1 and 0 and then be held there
    // by a further tick.
    timing.detect_ms = 2000;
    timing.result_wait_ms = 5000;
    auto owned = std::make_unique<test::ManualClock>();
    test::ManualClock* clock = owned.get();
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 timing, std::move(owned));
    QLabel* timer = label(_dialog.get(), "capture_timer");
    QLabel* status = label(_dialog.get(), "capture_status");
    QCOMPARE(timer->text(), QStringLiteral("2s"));
    // The capture's own word on the interfaces comes first, and the tick's after it.
    QTRY_COMPARE(status->text(), QStringLiteral("Appuyez sur la pédale…\n(iface 0, iface 1)"));
    // At 999 ms the label must still say 2s; the millisecond after it completes the first second
    // and brings 1s.
    clock->advance(999);
    QCOMPARE(timer->text(), QStringLiteral("2s"));
    clock->advance(1);
    QCOMPARE(timer->text(), QStringLiteral("1s"));
    QCOMPARE(status->text(), QStringLiteral("Appuyez maintenant sur la pédale…"));
    clock->advance(1000);
    QCOMPARE(timer->text(), QStringLiteral("0s"));
    // A tick later, still nothing below zero.
    clock->advance(1000);
    QCOMPARE(timer->text(), QStringLiteral("0s"));
    // The clock has gone past the detection, yet the label keeps 0s until the failure arrives
    // through the event loop. Only that message clears it.
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Délai dépassé")), 5000);
    QCOMPARE(timer->text(), QString());
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::raw_bytes_line() {
    // Shown while the baseline is taken, before any press counts.
    HidCaptureWorker::Timing timing = fast();
    timing.baseline_ms = 300;
    // Sixteen bytes are sent but the label shows the first eight, in upper-case hex. The 0xff at
    // index 9 would stand out if the line were any longer.
    fake::queue_report(_paths[1], {0x00, 0xab, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0x00,
                                   0x00, 0x00, 0x00, 0x00, 0x00});
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 timing);
    QTRY_COMPARE(label(_dialog.get(), "capture_bytes")->text(),
                 QStringLiteral("[iface 1] 00 AB 04 00 00 00 00 00"));
}

void TestPedalCaptureDialog::cancel_while_capturing() {
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Rewind, nullptr,
                                                 fast());
    // A QPointer turns null when the worker is deleted, so the test can follow a worker that it
    // does not own.
    QPointer<const HidCaptureWorker> worker = _dialog->worker();
    QVERIFY(worker);
    QTRY_COMPARE(fake::open_handles(), 2);

    _dialog->show();
    QTest::keyClick(_dialog.get(), Qt::Key_Escape);
    QCOMPARE(_dialog->result(), int(QDialog::Rejected));
    // Checked right after the key press, with no waiting: closing the dialog must itself see the
    // thread to its end. The object may already be deleted or still await deletion, so both states
    // are accepted.
    QVERIFY(worker.isNull() || worker->isFinished());
    QCOMPARE(fake::open_handles(), 0);

    // A press that comes after the end reaches nobody, and the ended worker goes.
    const QString status = label(_dialog.get(), "capture_status")->text();
    fake::queue_report(_paths[0], {0, 0x04});
    QTRY_VERIFY(worker.isNull());
    QCOMPARE(label(_dialog.get(), "capture_status")->text(), status);
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::fonts_hold_under_the_application_style() {
    qApp->setStyleSheet(STYLESHEET);
    // The style sheet belongs to the whole application and would reach later tests. The guard
    // clears it even when a failed comparison leaves the function early.
    auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, PedalAction::Play);
    _dialog->ensurePolished();

    // The captured bytes line up from one report to the next.
    const QFont bytes = label(_dialog.get(), "capture_bytes")->font();
    // The sample covers the characters that make up a line such as "[iface 1] 00 AB". An empty
    // result means equal widths; otherwise the text is printed with the failure.
    const QString odd = test::uneven_advances(bytes, QStringLiteral("0123456789ABCDEF []iface"));
    QVERIFY2(odd.isEmpty(), qPrintable(odd));
    // QFontInfo describes the font actually in use, so both sides go through it and are compared
    // in pixels after any substitution.
    QCOMPARE(QFontInfo(bytes).pixelSize(),
             QFontInfo(QFont(QStringLiteral("Monospace"), 9)).pixelSize());

    const QFont action = label(_dialog.get(), "capture_action")->font();
    QVERIFY(action.bold());
    // A copy that differs at most in point size keeps family and weight the same, which leaves the
    // size as the only thing compared.
    QFont twelve = action;
    twelve.setPointSize(12);
    QCOMPARE(QFontInfo(action).pixelSize(), QFontInfo(twelve).pixelSize());
}

// Widgets need a full QApplication, hence this macro rather than the guiless one.
QTEST_MAIN(TestPedalCaptureDialog)
#include "tst_pedal_capture_dialog.moc"
