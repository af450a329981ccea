#include "app/themed_widgets.h"

#include "appearance/palette.h"
#include "appearance/toolbar_styles.h"
#include "appearance/window_styles.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_tree.h"
#include "playback/player_panel.h"
#include "settings/app_settings.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

namespace orvalis {

namespace {

// Setting a style sheet polishes the widget and all it holds again, even when the text is
// the same; the window's first theme application would otherwise redo the whole window.
void restyle(QWidget* widget, const QString& style) {
    if (widget && widget->styleSheet() != style)
        widget->setStyleSheet(style);
}

} // namespace

void apply_theme(const AppSettings& settings, const ThemedWidgets& widgets) {
    set_theme(settings.theme());

    // The whole application is polished again by a new style sheet: only when it changed.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
        app && app->styleSheet() != STYLESHEET)
        app->setStyleSheet(STYLESHEET);

    restyle(widgets.folder_label, dir_label_style(COLORS));

    const QString label_style = status_label_style(COLORS);
    for (QLabel* label : widgets.status_labels)
        restyle(label, label_style);

    const QString ordinary = toolbar_button_style(COLORS);
    const QString accent = toolbar_accent_button_style(COLORS);
    for (const auto& [button, is_accent] : widgets.toolbar_buttons)
        restyle(button, is_accent ? accent : ordinary);

    if (widgets.toolbar_pedal_label) {
        const QString colour = COLORS[widgets.pedal_connected ? QStringLiteral("success")
                                                              : QStringLiteral("text_dim")];
        restyle(widgets.toolbar_pedal_label, toolbar_pedal_label_style(colour));
    }

    if (widgets.player)
        widgets.player->apply_theme();
    if (widgets.table)
        widgets.table->apply_theme();
    // The tree draws its items under the new application style only when repainted.
    if (widgets.folder_tree)
        widgets.folder_tree->viewport()->update();
}

} // namespace orvalis
