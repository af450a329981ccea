#include "app/main_window.h"

#include "app/elided_label.h"
#include "app/themed_widgets.h"

namespace orvalis {

void MainWindow::_apply_theme() {
    ThemedWidgets widgets;
    widgets.folder_label = _dir_label;
    widgets.status_labels = {_lbl_files, static_cast<QLabel*>(_lbl_format), _lbl_pedal};
    widgets.toolbar_buttons = _toolbar_buttons;
    widgets.toolbar_pedal_label = _tb_pedal_lbl;
    widgets.pedal_connected = _pedal_connected;
    widgets.player = player;
    widgets.table = table;
    widgets.folder_tree = folder_tree;
    apply_theme(_settings, widgets);
}

} // namespace orvalis
