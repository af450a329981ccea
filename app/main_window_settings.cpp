#include "app/main_window.h"

#include "pedal/foot_pedal_worker.h"
#include "pedal/settings_dialog.h"
#include "playback/player_panel.h"

namespace orvalis {

void MainWindow::_open_settings() {
    // The capture and the raw monitor must be the pedal's only readers while the dialog is
    // open. Dropping the reader also drops any status it had queued, which would otherwise
    // replace the one below.
    if (_pedal_worker != nullptr && _pedal_worker->isRunning()) {
        _stop_pedal_worker(3000);
    }
    _on_pedal_status(QStringLiteral("Paramètres ouverts…"));
    const Json theme_before = _settings.get("general.theme", "light");

    SettingsDialog dialog(_settings, this);
    if (dialog.exec() == QDialog::Accepted) {
        // Up to six stores: one message at most for all of them.
        _check_settings_saved(dialog.saved_ok());
    }

    if (_settings.get("general.theme", "light") != theme_before) {
        _apply_theme();
    }
    // The skip delay of the dialog drives the player's skip buttons and shortcuts.
    player->set_skip_ms(PlayerPanel::skip_ms_setting(_settings));
    _restart_pedal();
}

} // namespace orvalis
