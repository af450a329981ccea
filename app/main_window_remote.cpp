#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/duration_filler.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_session.h"
#include "pedal/pedal_controller.h"
#include "playback/player_panel.h"
#include "remote/global_shortcuts.h"
#include "remote/mpris_service.h"
#include "remote/remote_service.h"

#include <QAction>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QSlider>
#include <QStatusBar>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace orvalis {

namespace {

// A tap of back or forward skips once; held this long, the key rewinds or goes ahead as
// the pedal does until it is let go.
constexpr int HOLD_AFTER_MS = 400;
// The back-step command goes back by the resume step, or by this when none is set.
constexpr int MIN_BACK_STEP_MS = 1000;

PedalAction held_action(RemoteCommand command) {
    return command == RemoteCommand::Back ? PedalAction::Rewind : PedalAction::Forward;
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
    _mpris->set_position_source([this] { return player->position(); });
    _mpris->set_rate(player->rate());
    _mpris->set_volume(_tb_vol->value());
    _mpris->set_playback_state(player->playback_state());
    connect(_mpris, &MprisService::raise_requested, this, &MainWindow::_bring_forward);
    connect(_mpris, &MprisService::quit_requested, this, &MainWindow::close);
    connect(_mpris, &MprisService::play_requested, this,
            [this] { _player_command([this] { player->play(); }); });
    connect(_mpris, &MprisService::pause_requested, this,
            [this] { _player_command([this] { player->pause(); }); });
    connect(_mpris, &MprisService::play_pause_requested, this,
            [this] { _player_command([this] { player->toggle_play(); }); });
    connect(_mpris, &MprisService::stop_requested, this,
            [this] { _player_command([this] { player->stop_playback(); }); });
    connect(_mpris, &MprisService::next_requested, this, &MainWindow::_next_file);
    connect(_mpris, &MprisService::previous_requested, this, &MainWindow::_prev_file);
    connect(_mpris, &MprisService::position_requested, player, &PlayerPanel::set_position);
    connect(_mpris, &MprisService::rate_requested, player, &PlayerPanel::set_rate);
    // Through the toolbar's slider, which moves the panel's: both show the new volume.
    connect(_mpris, &MprisService::volume_requested, _tb_vol, &QSlider::setValue);
    connect(player, &PlayerPanel::playback_state_changed, _mpris,
            &MprisService::set_playback_state);
    connect(player, &PlayerPanel::rate_changed, _mpris, &MprisService::set_rate);
    connect(player, &PlayerPanel::duration_changed, _mpris, &MprisService::set_length);
    connect(player, &PlayerPanel::position_jumped, _mpris, &MprisService::notify_jump);
    connect(_tb_vol, &QSlider::valueChanged, _mpris, &MprisService::set_volume);
    // After the menus' own handler, which mutes the panel.
    connect(_actions->action(AppActions::Mute), &QAction::triggered, _mpris,
            [this] { _mpris->set_muted(player->is_muted()); });
    connect(table, &DictationTable::list_changed, this, &MainWindow::_update_remote_steps);
    _update_remote_steps();
    _mpris->register_on(bus);

    // The fourth pedal of the models that have one.
    connect(_pedal, &PedalController::pedal_pressed, this, [this](PedalAction action) {
        // Not through the action, which is off once the dictation left the list: the
        // typist is told why nothing follows.
        if (action == PedalAction::FinishNext)
            _finish_and_next();
    });

    _hold_timer = new QTimer(this);
    _hold_timer->setObjectName(QStringLiteral("shortcut_hold_timer"));
    _hold_timer->setSingleShot(true);
    _hold_timer->setInterval(HOLD_AFTER_MS);
    connect(_hold_timer, &QTimer::timeout, this, [this] {
        if (!_held)
            return;
        _holding = true;
        player->pedal_pressed(held_action(*_held));
    });
    _shortcuts = new GlobalShortcuts(this);
    _shortcuts->setObjectName(QStringLiteral("global_shortcuts"));
    connect(_shortcuts, &GlobalShortcuts::pressed, this, &MainWindow::_on_shortcut_pressed);
    connect(_shortcuts, &GlobalShortcuts::released, this, &MainWindow::_on_shortcut_released);
    connect(_shortcuts, &GlobalShortcuts::applied, this, &MainWindow::_show_shortcut_refusals);
    _apply_global_shortcuts();
}

void MainWindow::_apply_global_shortcuts() {
    std::map<RemoteCommand, QString> keys;
    for (const RemoteCommand command : SHORTCUT_COMMANDS)
        keys[command] = _settings.global_shortcut(command);
    _shortcuts->apply(_settings.global_shortcuts_enabled(), keys);
}

void MainWindow::_pause_global_shortcuts() {
    for (const RemoteCommand command : std::set<RemoteCommand>(_keys_down))
        _on_shortcut_released(command);
    _shortcuts->apply(false, {});
}

void MainWindow::_show_shortcut_refusals() {
    QStringList reasons;
    for (const auto& [command, reason] : _shortcuts->refusals())
        reasons << reason;
    _shortcut_notice = reasons.isEmpty() ? QString()
                                         : QStringLiteral("Raccourcis globaux refusés : %1")
                                               .arg(reasons.join(QStringLiteral(" ; ")));
    _show_notices();
}

void MainWindow::_run_remote_command(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        _actions->action(AppActions::PlayPause)->trigger();
        break;
    case RemoteCommand::Play:
        _player_command([this] { player->play(); });
        break;
    case RemoteCommand::Pause:
        _player_command([this] { player->pause(); });
        break;
    case RemoteCommand::Back:
        _actions->action(AppActions::SkipBack)->trigger();
        break;
    case RemoteCommand::Forward:
        _actions->action(AppActions::SkipForward)->trigger();
        break;
    case RemoteCommand::BackStep:
        _player_command([this] { _back_step(); });
        break;
    case RemoteCommand::TimeStamp:
        _actions->action(AppActions::CopyTimeStamp)->trigger();
        break;
    case RemoteCommand::FinishNext:
        _finish_and_next();
        break;
    }
}

void MainWindow::_back_step() {
    const int step = std::max(_settings.backstep_ms(), MIN_BACK_STEP_MS);
    player->set_position(std::max<qint64>(0, player->position() - step));
}

void MainWindow::_on_shortcut_pressed(RemoteCommand command) {
    if (!_keys_down.insert(command).second)
        return;
    switch (command) {
    case RemoteCommand::PlayPause:
        player->pedal_pressed(PedalAction::Play);
        break;
    case RemoteCommand::Back:
    case RemoteCommand::Forward:
        // One key held at a time, as one foot on the pedals.
        if (_held)
            _end_hold();
        _run_remote_command(command);
        _held = command;
        _holding = false;
        _hold_timer->start();
        break;
    default:
        _run_remote_command(command);
        break;
    }
}

void MainWindow::_on_shortcut_released(RemoteCommand command) {
    if (_keys_down.erase(command) == 0)
        return;
    if (command == RemoteCommand::PlayPause) {
        player->pedal_released(PedalAction::Play);
        return;
    }
    if (_held && *_held == command)
        _end_hold();
}

void MainWindow::_end_hold() {
    _hold_timer->stop();
    const RemoteCommand command = *_held;
    _held.reset();
    if (std::exchange(_holding, false))
        player->pedal_released(held_action(command));
}

void MainWindow::_update_remote_track() {
    if (_mpris == nullptr)
        return;
    if (_loaded.isEmpty()) {
        _mpris->set_track(std::nullopt);
        return;
    }
    // A dictation no longer listed keeps what was last known of it.
    if (const DictationFile* file = _list->file(_loaded)) {
        _loaded_author = file->author;
        _loaded_listed_s = file->duration_s.is_number() ? file->duration_s.get<double>() : 0.0;
    }
    MprisTrack track;
    track.path = _loaded;
    track.title = DictationFile::filename_of(_loaded);
    track.author = _loaded_author;
    // The player's length once known; until then the one in the list.
    const double listed_s = _loaded_listed_s;
    track.length_ms = player->duration() > 0
                          ? player->duration()
                          : static_cast<qint64>(std::max(0.0, listed_s) * 1000.0);
    _mpris->set_track(track);
}

void MainWindow::_update_remote_steps() {
    if (_mpris != nullptr)
        _mpris->set_can_step(table->rowCount() > 0);
}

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
    folder = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    if (QDir::cleanPath(_session->folder()) != folder) {
        _load_folder(folder);
        // One that cannot be listed has been told; nothing is added to another's list.
        if (QDir::cleanPath(_session->folder()) != folder)
            return;
    }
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
                file = listed(path);
            }
        }
        if (first.isEmpty())
            first = file;
    }
    if (!added.empty()) {
        _durations->add(added);
        _update_status_bar();
    }
    if (!first.isEmpty()) {
        const int row = table->shown_row(first);
        if (row >= 0) {
            table->selectRow(row);
            table->scrollTo(table->model()->index(row, 1));
        }
    }
}

void MainWindow::_bring_forward() {
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

} // namespace orvalis
