#include "app/main_window.h"

#include "appearance/palette.h"
#include "appearance/window_styles.h"
#include "pedal/foot_pedal_worker.h"
#include "pedal/pedal_controller.h"
#include "pedal/pedal_devices.h"
#include "playback/player_panel.h"

#include <QLabel>
#include <QMessageBox>

namespace orvalis {

void MainWindow::_build_pedal() {
    _pedal = new PedalController(_settings, this);
    _pedal->setObjectName(QStringLiteral("pedal_controller"));
    connect(_pedal, &PedalController::connection_changed, this, &MainWindow::_on_pedal_status);
    connect(_pedal, &PedalController::pedal_pressed, player, &PlayerPanel::pedal_pressed);
    connect(_pedal, &PedalController::pedal_released, player, &PlayerPanel::pedal_released);
}

void MainWindow::_start_pedal() {
    _pedal->start();
}

void MainWindow::_restart_pedal() {
    _start_pedal();
}

void MainWindow::_detect_devices() {
    QMessageBox::information(this, QString::fromUtf8("Détection HID"),
                             detection_message(FootPedalWorker::list_devices()));
}

void MainWindow::_on_pedal_status(bool connected, const QString& msg) {
    _show_pedal_status(connected, msg,
                       connected ? QStringLiteral("success") : QStringLiteral("warning"));
}

void MainWindow::_on_pedal_paused(const QString& msg) {
    _show_pedal_status(false, msg, QStringLiteral("text_dim"));
}

void MainWindow::_show_pedal_status(bool connected, const QString& msg, const QString& colour_key) {
    _pedal_connected = connected;
    const QString colour = COLORS[colour_key];
    const QString text = QString::fromUtf8("🦶 ") + msg;
    if (_tb_pedal_lbl) {
        _tb_pedal_lbl->setText(text);
        _tb_pedal_lbl->setStyleSheet(toolbar_pedal_label_style(colour));
    }
    if (player)
        player->set_pedal_status(connected, msg);
    if (_lbl_pedal) {
        _lbl_pedal->setText(text);
        _lbl_pedal->setStyleSheet(status_label_style(colour));
    }
}

} // namespace orvalis
