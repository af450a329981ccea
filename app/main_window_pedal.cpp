#include "app/main_window.h"

#include "appearance/palette.h"
#include "appearance/window_styles.h"
#include "pedal/foot_pedal_worker.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_devices.h"
#include "playback/player_panel.h"

#include <QLabel>
#include <QMessageBox>
#include <QPointer>

#include <optional>
#include <utility>

namespace orvalis {

namespace {

// The profile for the connected pedals: a saved profile of any of them first, then a
// built-in one, then the default binding of the first. A damaged saved record is passed
// over as if it were not there.
std::optional<PedalProfile> choose_profile(const std::vector<DeviceInfo>& connected,
                                           const Json& saved) {
    if (saved.is_object()) {
        for (const auto& device : connected) {
            const auto record =
                saved.find(device_key(device.vendor_id, device.product_id).toStdString());
            if (record == saved.end())
                continue;
            if (auto profile = PedalProfile::from_saved_record(*record))
                return profile;
        }
    }
    for (const auto& device : connected) {
        if (const auto* row = find_builtin_profile(device.vendor_id, device.product_id))
            return row->profile;
    }
    if (connected.empty())
        return std::nullopt;
    PedalProfile profile;
    profile.vendor_id = connected.front().vendor_id;
    profile.product_id = connected.front().product_id;
    profile.buttons = DEFAULT_BUTTONS();
    return profile;
}

} // namespace

void MainWindow::_start_pedal() {
    if (!HID_AVAILABLE)
        return;
    const Json enabled = _settings.get("pedal.enabled", true);
    if (enabled.is_boolean() && !enabled.get<bool>())
        return;

    const auto connected = FootPedalWorker::list_devices();
    const auto profile = choose_profile(connected, _settings.get("pedal.saved_profiles", Json()));
    if (!profile) {
        _on_pedal_status(QString::fromUtf8("Aucun pédalier détecté"));
        return;
    }

    _stop_pedal_worker(3000);
    _on_pedal_status(QString::fromUtf8("Connexion pédalier… VID=%1 PID=%2")
                         .arg(hex_id(profile->vendor_id), hex_id(profile->product_id)));

    auto* worker = new FootPedalWorker(*profile, this);
    _pedal_worker = worker;
    // Events still queued from a reader that was replaced or stopped are dropped, so a
    // stale status or press cannot land after the new reader's.
    const QPointer<FootPedalWorker> source(worker);
    const auto current = [this, source] { return source && source == _pedal_worker; };
    connect(
        worker, &FootPedalWorker::pedal_pressed, player,
        [this, current](const QString& action) {
            if (current())
                player->pedal_pressed(action);
        },
        Qt::QueuedConnection);
    connect(
        worker, &FootPedalWorker::pedal_released, player,
        [this, current](const QString& action) {
            if (current())
                player->pedal_released(action);
        },
        Qt::QueuedConnection);
    connect(
        worker, &FootPedalWorker::device_status, this,
        [this, current](const QString& msg) {
            if (current())
                _on_pedal_status(msg);
        },
        Qt::QueuedConnection);
    worker->start();
}

void MainWindow::_restart_pedal() {
    _start_pedal();
}

void MainWindow::_stop_pedal_worker(unsigned long wait_ms) {
    FootPedalWorker* worker = std::exchange(_pedal_worker, nullptr);
    if (!worker)
        return;
    worker->stop();
    if (worker->wait(wait_ms)) {
        delete worker;
        return;
    }
    // Never destroyed under its running thread: it leaves the window and goes once its
    // thread has ended. If the process ends first, it is simply not destroyed.
    worker->setParent(nullptr);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished())
        worker->deleteLater();
}

void MainWindow::_detect_devices() {
    QMessageBox::information(this, QString::fromUtf8("Détection HID"),
                             detection_message(FootPedalWorker::list_devices()));
}

void MainWindow::_on_pedal_status(const QString& msg) {
    const QString lower = msg.toLower();
    QString key;
    if (lower.startsWith(QString::fromUtf8("pédalier connecté"))) {
        key = QStringLiteral("success");
        _pedal_connected = true;
    } else {
        _pedal_connected = false;
        key = lower.startsWith(QString::fromUtf8("paramètres")) ? QStringLiteral("text_dim")
                                                                : QStringLiteral("warning");
    }
    const QString colour = COLORS[key];
    const QString text = QString::fromUtf8("🦶 ") + msg;
    if (_tb_pedal_lbl) {
        _tb_pedal_lbl->setText(text);
        _tb_pedal_lbl->setStyleSheet(toolbar_pedal_label_style(colour));
    }
    if (player)
        player->set_pedal_status(msg);
    if (_lbl_pedal) {
        _lbl_pedal->setText(text);
        _lbl_pedal->setStyleSheet(status_label_style(colour));
    }
}

} // namespace orvalis
