#pragma once

#include "app/help_texts.h"
#include "settings/app_settings.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QString>

#include <memory>

class QAction;
class QDialog;
class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QStatusBar;

namespace orvalis {

class DictationFile;
class DictationTable;
class DurationFiller;
class FolderSession;
class FolderTree;
class PedalController;
class PlayerPanel;

// The one main window: hosts the folder tree, the dictation table and the player panel,
// owns the settings store and the pedal reader. Operations that belong to the dictation
// list, the pedal, the settings dialog and the theme live in main_window_*.cpp.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    // The widgets and state the window owns, public so that tests can drive the window
    // as a user would and look at what it shows.
    AppSettings _settings;
    PedalController* _pedal = nullptr;
    bool _pedal_connected = false;

    FolderTree* folder_tree = nullptr;
    QLabel* _dir_label = nullptr;
    DictationTable* table = nullptr;
    PlayerPanel* player = nullptr;
    QStatusBar* status_bar = nullptr;
    QLabel* _lbl_files = nullptr;
    QLabel* _lbl_format = nullptr;
    QLabel* _lbl_pedal = nullptr;

    QAction* _act_open_folder = nullptr;
    QAction* _act_add_files = nullptr;
    QMenu* _m_recent = nullptr;
    QList<QPair<QPushButton*, bool>> _toolbar_buttons;
    QSlider* _tb_vol = nullptr;
    QLabel* _tb_pedal_lbl = nullptr;

    // Shell (main_window.cpp, main_window_menus.cpp, main_window_help.cpp)
    void _build_ui();
    void _restore_state();
    void _save_state();
    void _build_menus();
    void _build_toolbar();
    void _show_about();
    void _show_udev();
    // Tells the user once that the settings file could not be written; false when it was not.
    bool _check_settings_saved(bool saved);
    // The two help dialogs, built but not shown, so that they can be looked at before exec.
    QDialog* _make_about_dialog();
    QDialog* _make_udev_dialog(Platform platform);

    // Folders and the list file (main_window_folders.cpp); the session does the work.
    FolderSession* _session = nullptr;
    // Lengths of the shown records that have none, measured on a worker thread.
    DurationFiller* _durations = nullptr;
    void _open_folder_dialog();
    void _load_folder(const QString& folder);
    void _load_db();
    void _add_files_dialog();
    void _save_db();
    void _refresh_recent_menu();
    void _clear_recent();
    // Turns the session's reports into the label, the tree, the table and the boxes.
    void _connect_session();

    // Counts (main_window_status.cpp)
    void _update_status_bar();

    // Picking and stepping (main_window_selection.cpp)
    void _on_file_selected(const std::shared_ptr<DictationFile>& file);
    void _prev_file();
    void _next_file();

    // Pedal (main_window_pedal.cpp): the controller runs the reader, the window shows it.
    void _build_pedal();
    void _start_pedal();
    void _restart_pedal();
    void _detect_devices();
    void _on_pedal_status(bool connected, const QString& msg);
    // While the settings dialog holds the pedal: not connected, and no warning either.
    void _on_pedal_paused(const QString& msg);
    void _show_pedal_status(bool connected, const QString& msg, const QString& colour_key);

    // Settings dialog (main_window_settings.cpp)
    void _open_settings();

    // Theme (main_window_theme.cpp)
    void _apply_theme();

protected:
    void closeEvent(QCloseEvent* event) override;
};

} // namespace orvalis
