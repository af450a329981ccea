#pragma once

#include "base/channel_choice.h"
#include "base/pedal_action.h"
#include "base/prompter.h"
#include "base/remote_command.h"
#include "dictation/core/dictation_workflow.h"
#include "dictation/core/folder_session.h"
#include "playback/core/player_controller.h"
#include "settings/app_settings.h"

#include <QList>
#include <QMainWindow>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QSlider;
class QStatusBar;
class QTimer;

namespace orvalis {

class Announcer;
class AppActions;
class DictationFile;
class DictationListModel;
class DictationTable;
class DurationFiller;
class ElidedLabel;
class FolderTree;
class GlobalShortcuts;
class MprisService;
class RemoteService;
class PedalController;
class PlayerPanel;
class SettingsDialog;
class TableGuide;

// The one main window: hosts the folder tree, the dictation table and the player panel,
// owns the settings store, the actions and the pedal controller, and wires them together.
// Operations that belong to the dictation list, the pedal, the settings dialog and the
// theme live in main_window_*.cpp.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Asks its questions and chooses files through `prompter` (tests give a scripted one;
    // it must outlive the window), or else through a prompter of its own showing dialogs.
    explicit MainWindow(Prompter* prompter = nullptr);
    ~MainWindow() override;

    // Saves the geometry and the open list as a close does, without asking anything: the
    // session ends (a logout, a shutdown, a signal) and nobody is there to answer. False,
    // with the reasons in *error, when something could not be written.
    bool save_work(QString* error = nullptr);
    // Opens what the command line gives: a folder, or files, whose first one's folder is
    // opened (unless a folder is given too) and the first one picked; files of other
    // folders are added to the list as "Ajouter des fichiers" adds them.
    void open_paths(const QStringList& paths);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Shell (main_window.cpp, main_window_menus.cpp)
    void _build_ui();
    void _restore_state();
    // Saves the geometry and the list, telling what failed; `done` runs once the typist has
    // answered every box, with false when they chose to stay.
    void _save_state(std::function<void(bool close)> done);
    void _build_menus();
    void _build_toolbar();
    void _show_about();
    void _show_udev();
    // Every key of the window, as the menus name them.
    void _show_keys();
    // Tells the user once that the settings file could not be written; false when it was not.
    // `then` runs after: at once when it was, else once the box is dismissed.
    bool _check_settings_saved(bool saved, Prompter::Closed then = {});
    // A settings file found unreadable at start: kept aside, and the typist told once.
    void _tell_unreadable_settings();

    // Folders and the list file (main_window_folders.cpp); the session does the work.
    void _open_folder_dialog();
    void _load_folder(const QString& folder);
    void _add_files_dialog();
    // Saves the list on the list thread; `then` runs once it is written (a failure is told
    // to the user instead).
    void _save_db(std::function<void()> then = {});
    // Tells how a save went; false when the list could not be written.
    bool _tell_saved(const FolderSession::Saved& saved);
    // The save at close, on the list thread: on failure the user retries, closes without
    // saving or stays; while it waits for the share the window says so and offers to close
    // without it. `done` gets false when the window must stay open.
    void _save_at_close(const std::function<void(bool close)>& done);
    void _close_save_done(const FolderSession::Saved& saved, std::function<void(bool close)> done);
    // Shows that the close waits for its save, with `leave` behind "Fermer sans
    // enregistrer"; hides it when not given.
    void _show_close_wait(std::function<void()> leave);
    // What stopped a pick's claim, as a save's failure is told.
    QString _claim_failure_text(const FolderSession::Claimed& claimed) const;
    // A failed save's box, not shown again while it is shown.
    void _tell_save_failed(const QString& error);
    // A box of the prompter's.
    void _tell(Prompter::Icon icon, const QString& title, const QString& text,
               Prompter::Closed closed = {});
    void _refresh_recent_menu();
    void _clear_recent();
    // Turns the session's reports into the label, the tree, the table and the boxes.
    void _connect_session();

    // Picking and stepping (main_window_selection.cpp): the workflow decides, the window
    // shows.
    void _build_workflow();
    // A pick is loaded: the player, the format item, the picked row, the counts.
    void _show_pick(const QString& path, bool regular);
    void _start_playback(DictationWorkflow::Start start);
    void _show_published(const QString& path, DictationWorkflow::Published published,
                         const FolderSession::Claimed& claimed);
    // Runs a command of the player, or keeps it for the pick under way.
    void _player_command(const std::function<void()>& command);
    // "Terminer et suivante" on a dictation gone from the list: says why nothing follows.
    void _tell_finish_gone(const QString& name);
    void _prev_file();
    void _next_file();
    // Finishing needs a loaded dictation that is still in the list; a time stamp, one loaded.
    void _update_finish_action();

    // Playback (main_window_playback.cpp)
    void _apply_playback_settings();
    void _copy_time_stamp();
    // The Lecture menu's channel and boost choices, kept in the settings.
    void _build_sound_menus(QMenu* play);
    void _choose_channels(ChannelChoice choice);
    void _choose_boost(int db);

    // Pedal (main_window_pedal.cpp): the controller runs the reader, the window shows it.
    void _build_pedal();
    void _start_pedal();
    void _detect_devices();
    // `model` names the connected pedal, in the labels' tooltip and description.
    void _on_pedal_status(bool connected, const QString& msg, const QString& model);
    // While the settings dialog holds the pedal: not connected, and no warning either.
    void _on_pedal_paused(const QString& msg);
    // How the pedal labels show a status: in the connected colour, as a warning, or dim.
    enum class PedalLook { Connected, Warning, Quiet };
    static QString _pedal_look_name(PedalLook look);
    void _show_pedal_status(bool connected, const QString& msg, PedalLook look,
                            const QString& model = QString());

    // Remote controls (main_window_remote.cpp): the desktop's media controls, the
    // command-line remote and the global shortcuts.
    void _build_remote();
    void _run_remote_command(RemoteCommand command);
    void _on_shortcut_pressed(RemoteCommand command);
    void _on_shortcut_released(RemoteCommand command);
    // A pedal or a key down or up, for the controller once the pick under way is taken
    // (the fourth pedal's finish at once).
    void _press(PlayerController::InputSource source, PedalAction action);
    void _release(PlayerController::InputSource source, PedalAction action);
    void _apply_global_shortcuts();
    void _pause_global_shortcuts();
    void _show_shortcut_refusals();
    // The loaded dictation and the stepping, as the media controls show them.
    void _update_remote_track();
    void _update_remote_steps();
    void _bring_forward();

    // Settings dialog (main_window_settings.cpp): opened without blocking, its answer
    // taken when it finishes.
    void _open_settings();

    // Status bar (main_window_status.cpp)
    void _update_status_bar();
    // A status-bar message, told to screen readers as well: failures and the end of the
    // work as alerts.
    void _show_message(const QString& text, int timeout = 0, bool alert = false);
    // "Dictée chargée : lettre.wav, 2 minutes 10", once the length is known.
    void _announce_pick(const QString& path);
    // What stays to be read (keys refused, files left out) in a place of its own beside the
    // counts, hidden while there is none: a status-bar message would cover the counts.
    void _show_notices();

    // Theme (main_window_theme.cpp): the widgets that exist take the settings' theme.
    void _apply_theme();
    // Stores and applies the theme after the current one: light, dark, high contrast, light.
    void _next_theme();

    std::unique_ptr<Prompter> _own_prompter;
    Prompter* _prompter = nullptr;
    // A close waits for the answers to its boxes, then closes again.
    enum class Closing { No, Asking, Saved };
    Closing _closing = Closing::No;
    bool _in_close_event = false;
    AppSettings _settings;
    FolderTree* folder_tree = nullptr;
    QLabel* _dir_label = nullptr;
    DictationTable* table = nullptr;
    // In the empty table's place: how to begin, or that the folder holds no dictation.
    TableGuide* _table_guide = nullptr;
    // The dictation list: the table shows it, the session fills and merges it, the
    // duration filler gives it lengths.
    DictationListModel* _list = nullptr;
    // The player's rules and state; the panel shows it.
    PlayerController* _player = nullptr;
    PlayerPanel* player = nullptr;
    QStatusBar* status_bar = nullptr;
    QLabel* _lbl_files = nullptr;
    ElidedLabel* _lbl_format = nullptr;
    ElidedLabel* _lbl_notice = nullptr;
    Announcer* _announcer = nullptr;
    // The name of the dictation picked whose length the player has yet to tell.
    QString _pick_unannounced;
    QString _shortcut_notice;
    QString _skipped_notice;
    QMenu* _m_recent = nullptr;

    FolderSession* _session = nullptr;
    // Lengths of the shown records that have none, measured on a worker thread.
    DurationFiller* _durations = nullptr;
    // The pick, the finish and the next, the steps: the dictation loaded is its.
    DictationWorkflow* _workflow = nullptr;
    // Set while the stepping commands select a row.
    bool _stepping = false;
    // The save whose outcome was told last, and whether its failure box is shown.
    quint64 _told_save_run = 0;
    bool _save_failure_shown = false;
    // What shows that the close waits for its save, and what its button does.
    QWidget* _close_wait = nullptr;
    std::function<void()> _close_leave;
    // How long a close waits for its save before it shows that it waits.
    static constexpr int CLOSE_AT_ONCE_MS = 300;
    PedalController* _pedal = nullptr;
    // The settings dialog while it is open.
    QPointer<SettingsDialog> _settings_dialog;
    bool _pedal_connected = false;
    QLabel* _lbl_pedal = nullptr;
    AppActions* _actions = nullptr;
    QSlider* _tb_vol = nullptr;
    QLabel* _tb_pedal_lbl = nullptr;
    MprisService* _mpris = nullptr;
    RemoteService* _remote = nullptr;
    GlobalShortcuts* _shortcuts = nullptr;
    // The keys of the window's own commands down now (the player's are the controller's):
    // a desktop that repeats a held key's press is not obeyed twice.
    std::set<RemoteCommand> _taps_down;
};

} // namespace orvalis
