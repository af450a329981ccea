#include "app/main_window.h"

#include "appearance/palette.h"
#include "appearance/style_property.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"
#include "playback/ui/player_panel.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>

namespace orvalis {

void MainWindow::_apply_theme() {
    set_theme(_settings.value(setting::THEME));
    // The application's style sheet styles every widget of the window, by kind and by name:
    // a new one restyles them all. The whole application is polished again by it, so only
    // when it changed.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        app && app->styleSheet() != APPLICATION_STYLESHEET)
        app->setStyleSheet(APPLICATION_STYLESHEET);
    // The pedal labels lose their status colour until the next status: dim, the toolbar's
    // in the connected colour while the pedal is.
    if (_lbl_pedal)
        set_style_property(_lbl_pedal, "pedal", QString());
    if (_tb_pedal_lbl)
        set_style_property(
            _tb_pedal_lbl, "pedal",
            _pedal_look_name(_pedal_connected ? PedalLook::Connected : PedalLook::Quiet));
    // What paints from the palette itself.
    if (player)
        player->apply_theme();
    if (table)
        table->apply_theme();
    if (folder_tree)
        folder_tree->viewport()->update();
}

void MainWindow::_next_theme() {
    const Theme& next = next_theme(_settings.value(setting::THEME));
    // Held for this run even when the file cannot be written, which the box then says.
    const bool saved = _settings.set(setting::THEME, next.name);
    _apply_theme();
    status_bar->showMessage(QStringLiteral("Thème : %1").arg(next.label), 3000);
    _check_settings_saved(saved);
}

} // namespace orvalis
