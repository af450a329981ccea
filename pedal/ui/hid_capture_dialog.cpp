/*
 * Runs one pedal capture in a modal dialog, from the countdown to an accepted or discarded
 * binding. The constructor builds the widgets and starts a worker at once; its signals come back
 * through _on_raw(), _on_status(), _on_captured() and _on_failed(). A capture stores the pair and
 * lets _accept_timer close the dialog, while a failure keeps it open and offers a retry with a new
 * worker. Each way out goes through _stop_worker(), which halts the countdown and gives the worker
 * up.
 */
#include "pedal/ui/hid_capture_dialog.h"

#include "appearance/announcer.h"
#include "appearance/palette.h"
#include "pedal/core/pedal_profile.h"

#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

namespace orvalis {

namespace {

// The seconds shown while the pedal is awaited: the length of the capture's detection.
int countdown_start(const HidCaptureWorker::Timing& timing) {
    // Rounded up, so that a part of a second still shows as one: 4200 ms gives 5199 / 1000 = 5,
    // and 5000 ms gives 5.
    return (timing.detect_ms + 999) / 1000;
}

} // namespace

// FinishNext leaves the switch for the final return, which also gives a label to a value outside
// the enumerators.
QString HidCaptureDialog::action_label(PedalAction action) {
    switch (action) {
    case PedalAction::Rewind:
        return QStringLiteral("Rembobinage");
    case PedalAction::Play:
        return QStringLiteral("Lecture / Pause");
    case PedalAction::Forward:
        return QStringLiteral("Avance rapide");
    case PedalAction::FinishNext:
        break;
    }
    return QStringLiteral("Terminer et suivante");
}

HidCaptureDialog::HidCaptureDialog(std::uint16_t vid, std::uint16_t pid, PedalAction action,
                                   QWidget* parent, const HidCaptureWorker::Timing& timing,
                                   std::unique_ptr<Clock> clock)
    : QDialog(parent), _vid(vid), _pid(pid), _timing(timing),
      _clock(clock ? std::move(clock) : std::make_unique<SystemClock>()) {
    setWindowTitle(QStringLiteral("Capture de touche"));
    setModal(true);
    setMinimumWidth(420);

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);

    auto* lbl_action =
        new QLabel(QStringLiteral("Appuyez sur la pédale :\n%1").arg(action_label(action)), this);
    lbl_action->setAlignment(Qt::AlignCenter);
    // Fonts through style rules: the application's rule for every widget replaces setFont.
    lbl_action->setObjectName(QStringLiteral("capture_action"));
    lbl_action->setStyleSheet(
        QStringLiteral("QLabel#capture_action { font-size: 12pt; font-weight: bold; }"));
    layout->addWidget(lbl_action);

    _lbl_bytes = new QLabel(QStringLiteral("—"), this);
    _lbl_bytes->setAlignment(Qt::AlignCenter);
    _lbl_bytes->setObjectName(QStringLiteral("capture_bytes"));
    _lbl_bytes->setStyleSheet(QStringLiteral("QLabel#capture_bytes { color:%1; font-family: "
                                             "Monospace; font-size: 9pt; }")
                                  .arg(COLORS.text_dim));
    layout->addWidget(_lbl_bytes);

    _lbl_status = new QLabel(this);
    _lbl_status->setObjectName(QStringLiteral("capture_status"));
    _lbl_status->setAlignment(Qt::AlignCenter);
    _lbl_status->setWordWrap(true);
    layout->addWidget(_lbl_status);

    // Its text comes with the capture, as the countdown starts.
    _lbl_timer = new QLabel(this);
    _lbl_timer->setObjectName(QStringLiteral("capture_timer"));
    _lbl_timer->setAlignment(Qt::AlignCenter);
    _lbl_timer->setStyleSheet(QStringLiteral("color:%1;").arg(COLORS.text_dim));
    layout->addWidget(_lbl_timer);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch();
    _btn_retry = new QPushButton(QStringLiteral("Réessayer"), this);
    _btn_retry->setObjectName(QStringLiteral("capture_retry"));
    _btn_retry->setVisible(false);
    connect(_btn_retry, &QPushButton::clicked, this, &HidCaptureDialog::_retry);
    buttons->addWidget(_btn_retry);
    _btn_cancel = new QPushButton(QStringLiteral("Annuler"), this);
    _btn_cancel->setObjectName(QStringLiteral("capture_cancel"));
    connect(_btn_cancel, &QPushButton::clicked, this, &HidCaptureDialog::reject);
    buttons->addWidget(_btn_cancel);
    layout->addLayout(buttons);

    _announcer = new Announcer(this);

    // Both timers must exist before _start_worker(), which starts _tick straight away.
    _tick = _clock->make_timer(true, [this] { _on_tick(); });
    _accept_timer = _clock->make_timer(false, [this] { accept(); });

    _start_worker();
}

// Covers a dialog destroyed without reject(), for example while a capture is still under way.
HidCaptureDialog::~HidCaptureDialog() {
    _stop_worker();
}

// Serves the first capture and each retry, so it also puts back what _on_failed() changed: the
// status style, the retry button and the cancel button's text.
void HidCaptureDialog::_start_worker() {
    _countdown = countdown_start(_timing);
    _lbl_timer->setText(QStringLiteral("%1s").arg(_countdown));
    _lbl_status->setText(QStringLiteral("Établissement de la baseline (repos)…"));
    _lbl_status->setStyleSheet(QString());
    _btn_retry->setVisible(false);
    _btn_cancel->setText(QStringLiteral("Annuler"));

    // Created without a parent, so that destroying the dialog does not destroy a thread that may
    // still run; _stop_worker() hands it to retire() instead.
    auto* worker = new HidCaptureWorker(_vid, _pid);
    worker->set_timing(_timing);
    _worker = worker;
    // The handlers are connected before start(), since a signal emitted with no connection is
    // lost.
    WorkerThread::relay(worker, &HidCaptureWorker::captured, this,
                        [this](int i, int v, int n) { _on_captured(i, v, n); });
    WorkerThread::relay(worker, &HidCaptureWorker::capture_failed, this,
                        [this](const QString& t) { _on_failed(t); });
    WorkerThread::relay(worker, &HidCaptureWorker::raw_received, this,
                        [this](const QByteArray& report, int n) { _on_raw(report, n); });
    WorkerThread::relay(worker, &HidCaptureWorker::status_update, this,
                        [this](const QString& t) { _on_status(t); });
    worker->start();
    _tick->start(1000);
}

// The exchange empties _worker before retire() is done with the thread, so worker() no longer
// returns it. A second call, as from the destructor after reject(), passes null to retire().
void HidCaptureDialog::_stop_worker() {
    _tick->stop();
    WorkerThread::retire(std::exchange(_worker, nullptr), STOP_WAIT_MS);
}

// Only the display counts down here: reaching zero does not end the capture, which waits for the
// worker's own result. From 3 the label goes 2s, 1s, 0s and then stays at 0s until the timer is
// stopped. While the count is above zero, each tick also replaces the status text last set by
// _on_status().
void HidCaptureDialog::_on_tick() {
    --_countdown;
    if (_countdown > 0) {
        _lbl_timer->setText(QStringLiteral("%1s").arg(_countdown));
        _lbl_status->setText(QStringLiteral("Appuyez maintenant sur la pédale…"));
    } else {
        _lbl_timer->setText(QStringLiteral("0s"));
    }
}

void HidCaptureDialog::_on_raw(const QByteArray& report, int interface) {
    QStringList bytes;
    for (int i = 0; i < report.size() && i < 8; ++i) {
        // The cast keeps bytes from 0x80 up from being sign-extended where char is signed. The
        // bytes 5 and 156 show as "05 9C".
        bytes << QStringLiteral("%1")
                     .arg(static_cast<unsigned char>(report[i]), 2, 16, QLatin1Char('0'))
                     .toUpper();
    }
    _lbl_bytes->setText(QStringLiteral("[iface %1] %2").arg(interface).arg(bytes.join(' ')));
}

void HidCaptureDialog::_on_status(const QString& text) {
    _lbl_status->setText(text);
}

// The pair is stored now, but the dialog is accepted only after ACCEPT_DELAY_MS, which leaves time
// to read the result or to discard it with the cancel button.
void HidCaptureDialog::_on_captured(int index, int value, int interface) {
    _stop_worker();
    _binding = std::make_pair(index, value);
    _iface_num = interface;
    const QString mode =
        is_bitmask_value(value) ? QStringLiteral("bitmask") : QStringLiteral("valeur");
    // Index 2, value 16 and interface 1 read "byte 2, valeur 0x10  (bitmask, interface 1)". A
    // value of 6 has two bits set and would be shown as "valeur".
    _lbl_status->setText(QStringLiteral("Capturé : byte %1, valeur 0x%2  (%3, interface %4)")
                             .arg(index)
                             .arg(QString::number(value, 16), mode)
                             .arg(interface));
    _lbl_status->setStyleSheet(QStringLiteral("color:%1;font-weight:bold;").arg(COLORS.success));
    _lbl_timer->setText(QString());
    _btn_cancel->setText(QStringLiteral("Fermer"));
    _announcer->announce(_lbl_status->text());
    _accept_timer->start(ACCEPT_DELAY_MS);
}

void HidCaptureDialog::_on_failed(const QString& text) {
    _stop_worker();
    _lbl_status->setText(text);
    _lbl_status->setStyleSheet(QStringLiteral("color:%1;").arg(COLORS.warning));
    _lbl_timer->setText(QString());
    _btn_retry->setVisible(true);
    _btn_cancel->setText(QStringLiteral("Fermer"));
    _announcer->announce(text, Announcer::Kind::Alert);
}

// Clears the bytes of the failed attempt, which _start_worker() leaves alone.
void HidCaptureDialog::_retry() {
    _stop_worker();
    _lbl_bytes->setText(QStringLiteral("—"));
    _start_worker();
}

// The accept timer has to be stopped as well, or a capture made just before would still call
// accept() on a rejected dialog. _iface_num keeps its last value, so it means something only while
// binding() holds a pair.
void HidCaptureDialog::reject() {
    _stop_worker();
    // A capture that has not been accepted yet is discarded.
    _accept_timer->stop();
    _binding.reset();
    QDialog::reject();
}

} // namespace orvalis
