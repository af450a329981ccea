#pragma once

// The main window's widgets, actions and controller by the names it gives them, for tests
// that drive it as a user would.
#include "app/main_window.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"
#include "pedal/core/pedal_controller.h"
#include "support/panel_parts.h"

#include <QAction>
#include <QList>
#include <QMenu>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

namespace orvalis::test {

// A menu title as the menu bar shows it: the & before its Alt letter is not drawn.
inline QString shown_text(QString text) {
    text.replace(QRegularExpression(QStringLiteral("&(.)")), QStringLiteral("\\1"));
    return text;
}
inline QAction* window_action(const MainWindow& w, const char* name) {
    return named_child<QAction>(w, (QByteArray("action_") + name).constData());
}
inline void trigger(const MainWindow& w, const char* name) {
    window_action(w, name)->trigger();
}
inline PlayerPanel* player_panel(const MainWindow& w) {
    return named_child<PlayerPanel>(w, "player_panel");
}
inline PlayerController* player_controller(const MainWindow& w) {
    return named_child<PlayerController>(w, "player_controller");
}
inline PedalController* pedal_controller(const MainWindow& w) {
    return named_child<PedalController>(w, "pedal_controller");
}
inline QLabel* status_pedal_label(const MainWindow& w) {
    return named_child<QLabel>(w, "status_pedal_label");
}
inline QLabel* toolbar_pedal_label(const MainWindow& w) {
    return named_child<QLabel>(w, "toolbar_pedal_label");
}
inline QSlider* toolbar_volume(const MainWindow& w) {
    return named_child<QSlider>(w, "toolbar_volume");
}
inline QLabel* folder_label(const MainWindow& w) {
    return named_child<QLabel>(w, "folder_label");
}
inline QLabel* files_label(const MainWindow& w) {
    return named_child<QLabel>(w, "file_counts");
}
inline QLabel* format_label(const MainWindow& w) {
    return named_child<QLabel>(w, "format_label");
}
inline DictationTable* dictation_table(const MainWindow& w) {
    return named_child<DictationTable>(w, "dictation_table");
}
inline FolderTree* folder_tree(const MainWindow& w) {
    return named_child<FolderTree>(w, "folder_tree");
}
inline QStatusBar* status_bar(const MainWindow& w) {
    return named_child<QStatusBar>(w, "status_bar");
}
// The toolbar's buttons from left to right; the play/pause button is the accent one.
inline QList<QPushButton*> toolbar_buttons(const MainWindow& w) {
    return named_child<QToolBar>(w, "toolbar")
        ->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly);
}
inline bool is_accent(const QPushButton* button) {
    return button->objectName() == QLatin1String("action_play_pause_button");
}
inline FolderSession* folder_session(const MainWindow& w) {
    return named_child<FolderSession>(w, "folder_session");
}
// Waits for the list thread's work and its results, as a pick's look: false after 5 s.
inline bool list_settled(const MainWindow& w) {
    return QTest::qWaitFor([&] { return folder_session(w)->jobs_pending() == 0; }, 5000);
}
// Ctrl+S, as the user asks it, and its result taken: false after 5 s.
inline bool save_list(const MainWindow& w) {
    trigger(w, "save_list");
    return list_settled(w);
}
inline QMenu* recent_menu(const MainWindow& w) {
    return named_child<QMenu>(w, "recent_menu");
}

// Opens a folder as choosing it in the folder tree does.
inline void open_folder(const MainWindow& w, const QString& folder) {
    emit folder_tree(w)->folder_changed(folder);
}

} // namespace orvalis::test
