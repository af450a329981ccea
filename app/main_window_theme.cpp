#include "app/main_window.h"

#include "appearance/palette.h"
#include "appearance/toolbar_styles.h"
#include "appearance/window_styles.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_tree.h"
#include "playback/player_panel.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>

namespace orvalis {

void MainWindow::_apply_theme() {
    set_theme(_settings.theme());

    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
        app->setStyleSheet(STYLESHEET);

    // Each widget may not exist yet, so this can run at any point of construction.
    if (_dir_label)
        _dir_label->setStyleSheet(dir_label_style(COLORS));

    if (status_bar) {
        const QString label_style = status_label_style(COLORS);
        for (QLabel* label : {_lbl_files, _lbl_format, _lbl_pedal}) {
            if (label)
                label->setStyleSheet(label_style);
        }
    }

    if (!_toolbar_buttons.isEmpty()) {
        const QString ordinary = toolbar_button_style(COLORS);
        const QString accent = toolbar_accent_button_style(COLORS);
        for (const auto& [button, is_accent] : _toolbar_buttons) {
            if (button)
                button->setStyleSheet(is_accent ? accent : ordinary);
        }
    }

    if (_tb_pedal_lbl) {
        const QString colour =
            COLORS[_pedal_connected ? QStringLiteral("success") : QStringLiteral("text_dim")];
        _tb_pedal_lbl->setStyleSheet(toolbar_pedal_label_style(colour));
    }

    if (player)
        player->apply_theme();
    if (table)
        table->apply_theme();
    // The tree draws its items under the new application style only when repainted.
    if (folder_tree)
        folder_tree->viewport()->update();
}

} // namespace orvalis
