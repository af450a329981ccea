#include "appearance/palette.h"
#include "pedal/hid_capture_dialog.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_devices.h"
#include "support/fake_hidapi.h"
#include "support/glyph_widths.h"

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

HidCaptureWorker::Timing fast() {
    HidCaptureWorker::Timing t;
    t.start_delay_ms = 0;
    t.baseline_ms = 0; // nothing read at rest: the baseline is all zeros
    t.detect_ms = 5000;
    t.result_wait_ms = 5200;
    t.poll_ms = 5;
    return t;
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
    std::unique_ptr<HidCaptureDialog> _dialog;
    std::vector<QByteArray> _paths;
};

void TestPedalCaptureDialog::init() {
    fake::reset();
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    _paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"), 2);
}

void TestPedalCaptureDialog::cleanup() {
    _dialog.reset();
}

void TestPedalCaptureDialog::cleanupTestCase() {
    fake::reset();
}

void TestPedalCaptureDialog::first_look() {
    _dialog =
        std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Lecture / Pause"));
    QCOMPARE(_dialog->windowTitle(), QStringLiteral("Capture de touche"));
    QVERIFY(_dialog->isModal());
    QCOMPARE(_dialog->_lbl_action->text(),
             QStringLiteral("Appuyez sur la pédale :\nLecture / Pause"));
    _dialog->ensurePolished(); // the fonts come from style rules
    QCOMPARE(_dialog->_lbl_action->font().pointSize(), 12);
    QVERIFY(_dialog->_lbl_action->font().bold());
    QCOMPARE(_dialog->_lbl_bytes->text(), QStringLiteral("—"));
    QCOMPARE(_dialog->_lbl_status->text(), QStringLiteral("Établissement de la baseline (repos)…"));
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("12s"));
    QCOMPARE(_dialog->_lbl_timer->styleSheet(), QStringLiteral("color:%1;").arg(COLORS.text_dim));
    QVERIFY(!_dialog->_btn_retry->isVisibleTo(_dialog.get()));
    QCOMPARE(_dialog->_btn_cancel->text(), QStringLiteral("Annuler"));
    QVERIFY(_dialog->_tick->isActive());
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::capture_is_accepted_after_a_moment() {
    fake::queue_report(_paths[1], {0, 0x04});
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"),
                                                 nullptr, fast());
    QSignalSpy accepted(_dialog.get(), &QDialog::accepted);
    QTRY_COMPARE(_dialog->_lbl_status->text(),
                 QStringLiteral("Capturé : byte 1, valeur 0x4  (bitmask, interface 1)"));
    QCOMPARE(_dialog->_lbl_status->styleSheet(),
             QStringLiteral("color:%1;font-weight:bold;").arg(COLORS.success));
    QCOMPARE(_dialog->_btn_cancel->text(), QStringLiteral("Fermer"));
    QCOMPARE(_dialog->_lbl_timer->text(), QString());
    QVERIFY(!_dialog->_tick->isActive());
    QVERIFY(_dialog->_worker.isNull());

    QVERIFY(accepted.wait(3000));
    QCOMPARE(_dialog->result(), int(QDialog::Accepted));
    QVERIFY(_dialog->binding());
    QCOMPARE(_dialog->binding()->first, 1);
    QCOMPARE(_dialog->binding()->second, 4);
    QCOMPARE(_dialog->iface_num(), 1);
}

void TestPedalCaptureDialog::close_after_capture_rejects_and_discards() {
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"),
                                                 nullptr, fast());
    QSignalSpy accepted(_dialog.get(), &QDialog::accepted);
    QSignalSpy rejected(_dialog.get(), &QDialog::rejected);
    _dialog->_on_captured(2, 0x1e, 0);
    QCOMPARE(_dialog->_lbl_status->text(),
             QStringLiteral("Capturé : byte 2, valeur 0x1e  (valeur, interface 0)"));

    QTest::mouseClick(_dialog->_btn_cancel, Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
    QCOMPARE(_dialog->result(), int(QDialog::Rejected));
    QVERIFY(!_dialog->binding());
    QVERIFY(!_dialog->_accept_timer->isActive());
    QCOMPARE(accepted.size(), 0);
}

void TestPedalCaptureDialog::failure_offers_a_retry() {
    fake::reset();
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"),
                                                 nullptr, fast());
    const QString message = QStringLiteral("Aucune interface trouvée pour VID=0x7b4 PID=0x111\n"
                                           "Vérifiez les règles udev et la connexion USB.");
    QTRY_COMPARE(_dialog->_lbl_status->text(), message);
    QCOMPARE(_dialog->_lbl_status->styleSheet(), QStringLiteral("color:%1;").arg(COLORS.warning));
    QVERIFY(_dialog->_btn_retry->isVisibleTo(_dialog.get()));
    QCOMPARE(_dialog->_btn_cancel->text(), QStringLiteral("Fermer"));
    QCOMPARE(_dialog->_lbl_timer->text(), QString());

    // The pedal is plugged in meanwhile: the retry starts over at the baseline and captures.
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28"));
    fake::queue_report(paths[0], {0, 0x08});
    _dialog->_lbl_bytes->setText(QStringLiteral("[iface 0] 00"));
    QTest::mouseClick(_dialog->_btn_retry, Qt::LeftButton);
    QCOMPARE(_dialog->_lbl_bytes->text(), QStringLiteral("—"));
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("12s"));
    QVERIFY(!_dialog->_btn_retry->isVisibleTo(_dialog.get()));
    QCOMPARE(_dialog->_btn_cancel->text(), QStringLiteral("Annuler"));
    QCOMPARE(_dialog->_lbl_status->styleSheet(), QString());
    QTRY_COMPARE(_dialog->_lbl_status->text(),
                 QStringLiteral("Capturé : byte 1, valeur 0x8  (bitmask, interface 0)"));
}

void TestPedalCaptureDialog::countdown() {
    _dialog =
        std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"));
    _dialog->_stop_worker();
    _dialog->_on_status(QStringLiteral("Appuyez sur la pédale…\n(iface 0, iface 1)"));
    _dialog->_on_tick();
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("11s"));
    QCOMPARE(_dialog->_lbl_status->text(), QStringLiteral("Appuyez maintenant sur la pédale…"));
    for (int i = 0; i < 10; ++i) {
        _dialog->_on_tick();
    }
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("1s"));
    _dialog->_on_tick();
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("0s"));
    _dialog->_on_tick();
    QCOMPARE(_dialog->_lbl_timer->text(), QStringLiteral("0s"));
}

void TestPedalCaptureDialog::raw_bytes_line() {
    _dialog =
        std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"));
    _dialog->_on_raw(QByteArray::fromHex("00ab04000000000000ff000000000000"), 1);
    QCOMPARE(_dialog->_lbl_bytes->text(), QStringLiteral("[iface 1] 00 AB 04 00 00 00 00 00"));
}

void TestPedalCaptureDialog::cancel_while_capturing() {
    _dialog = std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Rembobinage"),
                                                 nullptr, fast());
    QPointer<HidCaptureWorker> worker = _dialog->_worker;
    QVERIFY(worker);
    QTRY_COMPARE(fake::open_handles(), 2);

    _dialog->show();
    QTest::keyClick(_dialog.get(), Qt::Key_Escape);
    QCOMPARE(_dialog->result(), int(QDialog::Rejected));
    QVERIFY(worker.isNull() || worker->isFinished());
    QCOMPARE(fake::open_handles(), 0);

    // A press that comes after the end reaches nobody, and the ended worker goes.
    const QString status = _dialog->_lbl_status->text();
    fake::queue_report(_paths[0], {0, 0x04});
    QTRY_VERIFY(worker.isNull());
    QCOMPARE(_dialog->_lbl_status->text(), status);
    QVERIFY(!_dialog->binding());
}

void TestPedalCaptureDialog::fonts_hold_under_the_application_style() {
    qApp->setStyleSheet(STYLESHEET);
    auto restore = qScopeGuard([] { qApp->setStyleSheet(QString()); });
    _dialog =
        std::make_unique<HidCaptureDialog>(OLYMPUS_VID, 0x0111, QStringLiteral("Lecture / Pause"));
    _dialog->ensurePolished();

    // The captured bytes line up from one report to the next.
    const QFont bytes = _dialog->_lbl_bytes->font();
    const QString odd = test::uneven_advances(bytes, QStringLiteral("0123456789ABCDEF []iface"));
    QVERIFY2(odd.isEmpty(), qPrintable(odd));
    QCOMPARE(QFontInfo(bytes).pixelSize(),
             QFontInfo(QFont(QStringLiteral("Monospace"), 9)).pixelSize());

    const QFont action = _dialog->_lbl_action->font();
    QVERIFY(action.bold());
    QFont twelve = action;
    twelve.setPointSize(12);
    QCOMPARE(QFontInfo(action).pixelSize(), QFontInfo(twelve).pixelSize());
}

QTEST_MAIN(TestPedalCaptureDialog)
#include "tst_pedal_capture_dialog.moc"
