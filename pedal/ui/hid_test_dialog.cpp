/*
 * Shows the raw reports of one pedal as a running text log. The constructor builds the window and
 * starts a worker whose reports reach _on_data(), which appends the text made by format_report().
 * Closing or destroying the dialog goes through _stop_worker().
 */
#include "pedal/ui/hid_test_dialog.h"

#include "pedal/core/hid_device.h"
#include "pedal/core/hid_test_worker.h"
#include "pedal/core/pedal_devices.h"

#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStringList>
#include <QVBoxLayout>

namespace orvalis {

HidTestDialog::HidTestDialog(std::uint16_t vid, std::uint16_t pid, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle(QStringLiteral("Test HID brut — VID=%1 PID=%2").arg(hex_id(vid), hex_id(pid)));
    setMinimumWidth(520);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Appuyez sur les pédales une à une.\n"
                                                "Les octets qui changent indiquent les bits de "
                                                "chaque pédale."),
                                 this));

    _log = new QPlainTextEdit(this);
    _log->setReadOnly(true);
    // The oldest lines drop out beyond this limit. A report takes three lines, so 200 lines hold
    // 66 complete reports.
    _log->setMaximumBlockCount(MAX_LOG_LINES);
    // A style rule, not setFont: the application's rule for every widget would replace it.
    _log->setObjectName(QStringLiteral("hid_log"));
    _log->setAccessibleName(QStringLiteral("Rapports HID reçus"));
    _log->setStyleSheet(
        QStringLiteral("QPlainTextEdit#hid_log { font-family: Monospace; font-size: 10pt; }"));
    layout->addWidget(_log);

    auto* button_box = new QDialogButtonBox(QDialogButtonBox::Close, this);
    button_box->setObjectName(QStringLiteral("hid_buttons"));
    connect(button_box, &QDialogButtonBox::rejected, this, &HidTestDialog::reject);
    layout->addWidget(button_box);

    // Without HID support the dialog still opens with this message, and _worker stays null.
    if (!HID_AVAILABLE) {
        _log->appendPlainText(QStringLiteral("Module 'hid' non disponible."));
        return;
    }

    auto* worker = new HidTestWorker(vid, pid);
    _worker = worker;
    WorkerThread::relay(worker, &HidTestWorker::raw_data, this,
                        [this](const QByteArray& report) { _on_data(report); });
    worker->start();
}

HidTestDialog::~HidTestDialog() {
    _stop_worker();
}

// Defined here because turning the QPointer into a plain pointer needs the complete HidTestWorker
// type, which the header only declares.
const HidTestWorker* HidTestDialog::worker() const {
    return _worker;
}

// The bytes 0x01 0x80 give "Hex: 01 80" and below it "[0]=00000001 [1]=10000000". The closing
// newline makes the empty line between two reports.
QString HidTestDialog::format_report(const QByteArray& report) {
    QStringList hex;
    QStringList bits;
    for (int i = 0; i < report.size(); ++i) {
        const auto byte = static_cast<unsigned char>(report[i]);
        hex << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        if (i < 4) {
            bits << QStringLiteral("[%1]=%2").arg(i).arg(byte, 8, 2, QLatin1Char('0'));
        }
    }
    return QStringLiteral("Hex: %1\n     %2\n").arg(hex.join(' '), bits.join(' '));
}

void HidTestDialog::_on_data(const QByteArray& report) {
    _log->appendPlainText(format_report(report));
}

void HidTestDialog::reject() {
    _stop_worker();
    QDialog::reject();
}

void HidTestDialog::_stop_worker() {
    // Leaves _worker null, so the destructor's call after reject() passes null to retire() and not
    // the same thread again.
    WorkerThread::retire(std::exchange(_worker, nullptr), STOP_WAIT_MS);
}

} // namespace orvalis
