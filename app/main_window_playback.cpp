#include "app/main_window.h"

#include "base/clock_text.h"
#include "playback/player_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QStatusBar>

namespace orvalis {

void MainWindow::_apply_playback_settings() {
    // The skip delay of the settings drives the player's skip buttons and shortcuts.
    player->set_skip_ms(_settings.skip_ms());
    player->set_back_step(_settings.backstep_ms(), _settings.backstep_grows());
    player->set_pedal_play_mode(_settings.pedal_play_mode());
}

void MainWindow::_copy_time_stamp() {
    const QString stamp = time_stamp_text(player->position() / 1000);
    QGuiApplication::clipboard()->setText(stamp);
    status_bar->showMessage(QStringLiteral("Horodatage copié : %1").arg(stamp), 3000);
}

} // namespace orvalis
