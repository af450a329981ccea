#pragma once

#include <QList>
#include <QPair>

class QLabel;
class QPushButton;

namespace orvalis {

class AppSettings;
class DictationTable;
class FolderTree;
class PlayerPanel;

// The main window's widgets that carry a style of their own. Any may be missing, as while
// the window is still being built: the theme is applied to those that exist.
struct ThemedWidgets {
    QLabel* folder_label = nullptr;
    QList<QLabel*> status_labels;
    // Each button with whether it is the accent one.
    QList<QPair<QPushButton*, bool>> toolbar_buttons;
    QLabel* toolbar_pedal_label = nullptr;
    bool pedal_connected = false;
    PlayerPanel* player = nullptr;
    DictationTable* table = nullptr;
    FolderTree* folder_tree = nullptr;
};

// Makes the theme of the settings the application's and restyles the widgets.
void apply_theme(const AppSettings& settings, const ThemedWidgets& widgets);

} // namespace orvalis
