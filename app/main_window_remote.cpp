/*
 * Lets the desktop drive the window through a D-Bus remote service, an MPRIS service and global
 * shortcuts, and publishes the player's state back through MPRIS. Remote commands go to
 * _run_remote_command; shortcuts go there too, unless they are ones the player handles as press
 * and release, which take the pedal's path through _press and _release. The workflow, the table,
 * the actions and the player must exist before _build_remote. Paths given from outside enter
 * through open_paths, which loads a folder, lists the files and selects one.
 */
#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/duration_filler.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_workflow.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "pedal/core/pedal_controller.h"
#include "playback/core/player_controller.h"
#include "remote/core/mpris_service.h"
#include "remote/core/remote_service.h"
#include "remote/ui/global_shortcuts.h"

#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>

#include <algorithm>
#include <optional>

namespace orvalis {

namespace {

// The shortcut keys the player's reducer takes as presses and releases.
std::optional<PedalAction> held_action(RemoteCommand command) {
    // The commands that yield nullopt act once per press and have no meaning for a release.
    // Without a default label, the compiler can warn when a new command is not sorted here.
    switch (command) {
    case RemoteCommand::PlayPause:
        return PedalAction::Play;
    case RemoteCommand::Back:
        return PedalAction::Rewind;
    case RemoteCommand::Forward:
        return PedalAction::Forward;
    case RemoteCommand::FinishNext:
        return PedalAction::FinishNext;
    case RemoteCommand::Play:
    case RemoteCommand::Pause:
    case RemoteCommand::BackStep:
    case RemoteCommand::TimeStamp:
        break;
    }
    return std::nullopt;
}

} // namespace

void MainWindow::_build_remote() {
    const QDBusConnection bus = QDBusConnection::sessionBus();

    _remote = new RemoteService(this);
    _remote->setObjectName(QStringLiteral("remote_service"));
    _remote->register_on(bus);
    connect(_remote, &RemoteService::command_received, this, &MainWindow::_run_remote_command);
    connect(_remote, &RemoteService::activate_requested, this, &MainWindow::_bring_forward);
    connect(_remote, &RemoteService::open_requested, this, [this](const QStringList& paths) {
        open_paths(paths);
        _bring_forward();
    });

    _mpris = new MprisService(this);
    _mpris->setObjectName(QStringLiteral("mpris_service"));
    // The position is read when asked for, unlike the other values, which are pushed as they
    // change; only jumps are announced, through position_jumped below.
    _mpris->set_position_source([this] { return _player->position(); });
    // The signals connected further down report only later changes, so the current values are
    // copied first.
    _mpris->set_rate(_player->rate());
    _mpris->set_volume(_player->volume());
    _mpris->set_muted(_player->is_muted());
    _mpris->set_playback_state(_player->playback_state());
    connect(_mpris, &MprisService::raise_requested, this, &MainWindow::_bring_forward);
    connect(_mpris, &MprisService::quit_requested, this, &MainWindow::close);
    connect(_mpris, &MprisService::play_requested, this,
            [this] { _player_command([this] { _player->play(); }); });
    connect(_mpris, &MprisService::pause_requested, this,
            [this] { _player_command([this] { _player->pause(); }); });
    connect(_mpris, &MprisService::play_pause_requested, this,
            [this] { _player_command([this] { _player->toggle_play(); }); });
    connect(_mpris, &MprisService::stop_requested, this,
            [this] { _player_command([this] { _player->stop_playback(); }); });
    // Next and previous move the table's selection, which picks a dictation, so they do not go
    // through _player_command as the playback commands above do.
    connect(_mpris, &MprisService::next_requested, this, &MainWindow::_next_file);
    connect(_mpris, &MprisService::previous_requested, this, &MainWindow::_prev_file);
    connect(_mpris, &MprisService::position_requested, _player, &PlayerController::set_position);
    connect(_mpris, &MprisService::rate_requested, _player, &PlayerController::set_rate);
    connect(_mpris, &MprisService::volume_requested, _player, &PlayerController::set_volume);
    connect(_player, &PlayerController::state_changed, _mpris, &MprisService::set_playback_state);
    connect(_player, &PlayerController::rate_changed, _mpris, &MprisService::set_rate);
    connect(_player, &PlayerController::duration_changed, _mpris, &MprisService::set_length);
    connect(_player, &PlayerController::position_jumped, _mpris, &MprisService::notify_jump);
    connect(_player, &PlayerController::volume_changed, _mpris, &MprisService::set_volume);
    connect(_player, &PlayerController::muted_changed, _mpris, &MprisService::set_muted);
    connect(table, &DictationTable::list_changed, this, &MainWindow::_update_remote_steps);
    _update_remote_steps();
    // Registered after the state is copied and the signals are connected, so the first client to
    // look finds real values and its requests have a receiver.
    _mpris->register_on(bus);

    _shortcuts = new GlobalShortcuts(this);
    _shortcuts->setObjectName(QStringLiteral("global_shortcuts"));
    connect(_shortcuts, &GlobalShortcuts::pressed, this, &MainWindow::_on_shortcut_pressed);
    connect(_shortcuts, &GlobalShortcuts::released, this, &MainWindow::_on_shortcut_released);
    connect(_shortcuts, &GlobalShortcuts::applied, this, &MainWindow::_show_shortcut_refusals);
    _apply_global_shortcuts();
}

// Runs at start and each time the settings dialog closes, where it also ends the pause made by
// _pause_global_shortcuts. The keys are read afresh, so it must come after the settings are
// written.
void MainWindow::_apply_global_shortcuts() {
    std::map<RemoteCommand, QString> keys;
    for (const auto& [command, shortcut] : setting::GLOBAL_SHORTCUTS)
        keys[command] = _settings.value(shortcut);
    _shortcuts->apply(_settings.value(setting::GLOBAL_SHORTCUTS_ENABLED), keys);
}

void MainWindow::_pause_global_shortcuts() {
    // What the keys held is let go, as when they come up.
    _player->release_all(PlayerController::InputSource::Shortcut);
    // Once the keys are given up, a release may not arrive. A command left in the set would make
    // the insert in _on_shortcut_pressed fail, and its next press would be ignored.
    _taps_down.clear();
    _shortcuts->apply(false, {});
}

void MainWindow::_show_shortcut_refusals() {
    QStringList reasons;
    for (const auto& [command, reason] : _shortcuts->refusals())
        reasons << reason;
    // With no refusals the notice becomes empty, which removes the one from an earlier attempt
    // when the notices are shown again.
    _shortcut_notice = reasons.isEmpty() ? QString()
                                         : QStringLiteral("Raccourcis globaux refusés : %1")
                                               .arg(reasons.join(QStringLiteral(" ; ")));
    _show_notices();
}

// Commands sent through an action follow its enabled state: TimeStamp, for instance, does nothing
// while no dictation is loaded. Those without an action here go through _player_command, so that
// they act on a dictation just picked.
void MainWindow::_run_remote_command(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        _actions->action(AppActions::PlayPause)->trigger();
        break;
    case RemoteCommand::Play:
        _player_command([this] { _player->play(); });
        break;
    case RemoteCommand::Pause:
        _player_command([this] { _player->pause(); });
        break;
    case RemoteCommand::Back:
        _actions->action(AppActions::SkipBack)->trigger();
        break;
    case RemoteCommand::Forward:
        _actions->action(AppActions::SkipForward)->trigger();
        break;
    case RemoteCommand::BackStep:
        _player_command([this] { _player->step_back(); });
        break;
    case RemoteCommand::TimeStamp:
        _actions->action(AppActions::CopyTimeStamp)->trigger();
        break;
    case RemoteCommand::FinishNext:
        // Straight to the workflow, not through the action, which is disabled once the loaded
        // dictation is no longer listed; the workflow can then report the refusal.
        _workflow->finish_and_next();
        break;
    }
}

void MainWindow::_on_shortcut_pressed(RemoteCommand command) {
    if (const std::optional<PedalAction> action = held_action(command)) {
        _press(PlayerController::InputSource::Shortcut, *action);
        return;
    }
    // insert reports false when the command is already down, so a key that repeats while held runs
    // it once: three BackStep presses before a release step back one time.
    if (_taps_down.insert(command).second)
        _run_remote_command(command);
}

void MainWindow::_on_shortcut_released(RemoteCommand command) {
    if (const std::optional<PedalAction> action = held_action(command)) {
        _release(PlayerController::InputSource::Shortcut, *action);
        return;
    }
    // Allows the next press to run again. Erasing a command that is not in the set, as after
    // _pause_global_shortcuts cleared it, has no effect.
    _taps_down.erase(command);
}

// Called after a pick or an unload. With nothing loaded, the track is cleared so that clients do
// not keep showing the previous dictation.
void MainWindow::_update_remote_track() {
    if (_mpris == nullptr)
        return;
    const std::optional<DictationFile> loaded = _workflow->loaded_record();
    if (!loaded) {
        _mpris->set_track(std::nullopt);
        return;
    }
    MprisTrack track;
    track.path = loaded->path;
    track.title = loaded->filename();
    track.author = loaded->author;
    // The player's length once known; until then the one in the list.
    const double listed_s = loaded->duration_s.is_number() ? loaded->duration_s.get<double>() : 0.0;
    // The list holds seconds and the track takes milliseconds: 12.5 becomes 12500. A listed value
    // that is missing, not a number or negative gives 0.
    track.length_ms = _player->duration() > 0
                          ? _player->duration()
                          : static_cast<qint64>(std::max(0.0, listed_s) * 1000.0);
    _mpris->set_track(track);
}

void MainWindow::_update_remote_steps() {
    if (_mpris != nullptr)
        _mpris->set_can_step(table->rowCount() > 0);
}

// Opens one folder: the first directory among the paths, or else the parent of the first path.
// With /a/x.wav and /b, folder /b is loaded and /a/x.wav is then offered to its list.
void MainWindow::open_paths(const QStringList& paths) {
    if (paths.isEmpty())
        return;
    QString folder;
    for (const QString& path : paths) {
        if (QFileInfo(path).isDir()) {
            folder = path;
            break;
        }
    }
    if (folder.isEmpty())
        folder = QFileInfo(paths.first()).absolutePath();
    // Both sides of the comparison are cleaned, so /a/./b/ and /a/b count as the same folder and
    // an open one is not loaded again. Symbolic links are not resolved.
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QDir::cleanPath(_session->folder()) != folder) {
        _load_folder(folder);
        // One that cannot be listed has been told; nothing is added to another's list.
        if (QDir::cleanPath(_session->folder()) != folder)
            return;
    }
    // Finds a file by its cleaned absolute path but returns the path as the list spells it, since
    // the table is searched with that spelling. Empty when the file is not listed.
    auto listed = [this](const QString& path) -> QString {
        for (const DictationFile& file : _list->files()) {
            if (QDir::cleanPath(QFileInfo(file.path).absoluteFilePath()) == path)
                return file.path;
        }
        return {};
    };
    QStringList added;
    QString first;
    for (const QString& given : paths) {
        const QFileInfo info(given);
        if (info.isDir())
            continue;
        const QString path = QDir::cleanPath(info.absoluteFilePath());
        QString file = listed(path);
        if (file.isEmpty()) {
            const auto record = _session->new_record(path);
            if (_list->add(*record)) {
                file = record->path;
                added << file;
            } else {
                // The list refused the record, so it is searched once more. If the file is still
                // absent, file stays empty and a later path can become the one selected.
                file = listed(path);
            }
        }
        // Keeps the first path that is in the list, which need not be the first one given.
        if (first.isEmpty())
            first = file;
    }
    // Only new entries are queued for their duration; files already listed are left alone.
    if (!added.empty()) {
        _durations->add(added);
        _update_status_bar();
    }
    if (!first.isEmpty()) {
        const int row = table->shown_row(first);
        // A negative row means the table shows no row for the file, and the selection then stays
        // as it was. Selecting a row also picks its dictation.
        if (row >= 0) {
            table->selectRow(row);
            table->scrollTo(table->model()->index(row, 1));
        }
    }
}

// show alone would leave a minimised window minimised, hence showNormal first. Raising puts the
// window on top, and activating asks for the keyboard focus.
void MainWindow::_bring_forward() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace orvalis
