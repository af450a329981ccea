/*
 * Ties the foot pedal to the player and shows the pedal's state in the window. The controller's
 * press and release signals reach the player through _press and _release, which take an input
 * source because the global shortcuts use them too. FinishNext goes straight to the player, while
 * the other actions pass through _player_command. Connection changes and deliberate pauses both
 * end in _show_pedal_status, which sets the labels and the player panel together.
 */
#include "app/main_window.h"

#include "appearance/plain_tooltip.h"
#include "appearance/style_property.h"
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/pedal_controller.h"
#include "pedal/core/pedal_devices.h"
#include "playback/core/player_controller.h"
#include "playback/ui/player_panel.h"

#include <QLabel>

namespace orvalis {

void MainWindow::_build_pedal() {
    _pedal = new PedalController(_settings, this);
    _pedal->setObjectName(QStringLiteral("pedal_controller"));
    connect(_pedal, &PedalController::connection_changed, this, &MainWindow::_on_pedal_status);
    connect(_pedal, &PedalController::pedal_pressed, this,
            [this](PedalAction action) { _press(PlayerController::InputSource::Pedal, action); });
    connect(_pedal, &PedalController::pedal_released, this,
            [this](PedalAction action) { _release(PlayerController::InputSource::Pedal, action); });
}

void MainWindow::_press(PlayerController::InputSource source, PedalAction action) {
    // Not through the action, which is off once the dictation left the list: the typist is
    // told why nothing follows.
    if (action == PedalAction::FinishNext) {
        _player->press(source, action);
        return;
    }
    // Right after a pick, the pedal and the keys act on the picked dictation.
    _player_command([this, source, action] { _player->press(source, action); });
}

// Each action takes the same route as in _press, so a press that went through _player_command is
// followed by a release that does too.
void MainWindow::_release(PlayerController::InputSource source, PedalAction action) {
    if (action == PedalAction::FinishNext) {
        _player->release(source, action);
        return;
    }
    _player_command([this, source, action] { _player->release(source, action); });
}

void MainWindow::_start_pedal() {
    _pedal->start();
}

void MainWindow::_detect_devices() {
    _prompter->tell(Prompter::Icon::Information, QStringLiteral("Détection HID"),
                    detection_message(FootPedalWorker::list_devices()));
}

// The model is passed on only while connected; otherwise the empty string clears the tooltip and
// accessible description left by the last pedal.
void MainWindow::_on_pedal_status(bool connected, const QString& msg, const QString& model) {
    _show_pedal_status(connected, msg, connected ? PedalLook::Connected : PedalLook::Warning,
                       connected ? model : QString());
}

// Counts as not connected, like a lost pedal, but with the Quiet look, so that a deliberate pause
// is not coloured as a warning.
void MainWindow::_on_pedal_paused(const QString& msg) {
    _show_pedal_status(false, msg, PedalLook::Quiet);
}

QString MainWindow::_pedal_look_name(PedalLook look) {
    // The values the application's style sheet selects the pedal labels' colour by.
    switch (look) {
    case PedalLook::Connected:
        return QStringLiteral("connected");
    case PedalLook::Warning:
        return QStringLiteral("warning");
    // Quiet leaves by the shared return: its property value is the empty string.
    case PedalLook::Quiet:
        break;
    }
    return QString();
}

void MainWindow::_show_pedal_status(bool connected, const QString& msg, PedalLook look,
                                    const QString& model) {
    _pedal_connected = connected;
    const QString text = QString::fromUtf8("🦶 ") + msg;
    const QString about_model =
        model.isEmpty() ? QString() : QString::fromUtf8("Pédalier : %1").arg(model);
    // The model's name comes from the device.
    const QString tooltip = plain_tooltip(about_model);
    // Either label may be null; the other is still updated, and the player panel below is told in
    // any case.
    for (QLabel* label : {_tb_pedal_lbl, _lbl_pedal}) {
        if (!label)
            continue;
        label->setText(text);
        set_style_property(label, "pedal", _pedal_look_name(look));
        label->setToolTip(tooltip);
        label->setAccessibleDescription(about_model);
    }
    if (player)
        player->set_pedal_status(connected, msg);
}

} // namespace orvalis
