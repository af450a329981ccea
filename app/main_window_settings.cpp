#include "app/main_window.h"

#include "app/settings_dialog.h"
#include "pedal/pedal_controller.h"
#include "remote/global_shortcuts.h"

namespace orvalis {

void MainWindow::_open_settings() {
    // The capture and the raw monitor must be the pedal's only readers while the dialog is
    // open. Dropping the reader also drops any status it had queued, which would otherwise
    // replace the one below.
    if (_pedal->is_running()) {
        _pedal->stop(PedalController::REPLACE_WAIT_MS);
    }
    _on_pedal_paused(QStringLiteral("Paramètres ouverts…"));
    const QString theme_before = _settings.theme();

    SettingsDialog dialog(_settings, this);
    dialog.set_shortcut_state(_shortcuts->backend_name(), _shortcuts->refusals());
    // The keys are let go while the dialog is open, so that its fields can take them.
    _pause_global_shortcuts();
    if (dialog.exec() == QDialog::Accepted) {
        // One write of the settings file, and one message at most.
        _check_settings_saved(dialog.saved_ok());
    }
    _apply_global_shortcuts();

    if (_settings.theme() != theme_before) {
        _apply_theme();
    }
    _apply_playback_settings();
    _start_pedal();
}

} // namespace orvalis
