#include "app/main_window.h"

#include "app/settings_dialog.h"
#include "pedal/core/pedal_controller.h"
#include "remote/ui/global_shortcuts.h"

namespace orvalis {

void MainWindow::_open_settings() {
    // The window waits for the open one; its answer comes through finished.
    if (_settings_dialog) {
        _settings_dialog->raise();
        _settings_dialog->activateWindow();
        return;
    }
    // The capture and the raw monitor must be the pedal's only readers while the dialog is
    // open. Dropping the reader also drops any status it had queued, which would otherwise
    // replace the one below.
    if (_pedal->is_running()) {
        _pedal->stop(PedalController::REPLACE_WAIT_MS);
    }
    _on_pedal_paused(QStringLiteral("Paramètres ouverts…"));
    const QString theme_before = _settings.value(setting::THEME);

    // Its warnings are the window's: a scripted prompter given to the window answers them.
    auto* dialog = new SettingsDialog(_settings, this, _own_prompter ? nullptr : _prompter);
    dialog->setObjectName(QStringLiteral("settings_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->set_shortcut_state(_shortcuts->backend_name(), _shortcuts->refusals());
    _settings_dialog = dialog;
    // The keys are let go while the dialog is open, so that its fields can take them.
    _pause_global_shortcuts();
    connect(dialog, &QDialog::finished, this, [this, dialog, theme_before](int result) {
        // Closed, and deleted later: the next command opens a new one.
        _settings_dialog = nullptr;
        if (result == QDialog::Accepted) {
            // One write of the settings file, and one message at most.
            _check_settings_saved(dialog->saved_ok());
        }
        _apply_global_shortcuts();

        if (_settings.value(setting::THEME) != theme_before) {
            _apply_theme();
        }
        _apply_playback_settings();
        _start_pedal();
    });
    dialog->open();
}

} // namespace orvalis
