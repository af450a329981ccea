/*
 * Turns the table's selection into a loaded dictation and reports what the workflow makes of it. A
 * selected row reaches DictationWorkflow::pick, whose signals come back here to load the file,
 * start playback, show how the claim went or move to the next dictation. Stepping and finishing
 * also work by selecting a row, so picks made in the table share one path. The _stepping flag
 * tells the workflow which of them came from the previous and next commands.
 */
#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/elided_label.h"
#include "appearance/plain_tooltip.h"
#include "base/shown_text.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_workflow.h"
#include "dictation/core/folder_listing.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "playback/core/media_file.h"
#include "playback/core/player_controller.h"

#include <QAbstractProxyModel>
#include <QAction>
#include <QLabel>
#include <QStatusBar>

#include <utility>

namespace orvalis {

namespace {

// Selecting the row picks its dictation through the table's selection notification.
void select_and_show(DictationTable* table, int row) {
    table->selectRow(row);
    table->scrollTo(table->model()->index(row, 1));
}

// Without a slash, lastIndexOf gives -1 and the whole string is returned.
QString file_name(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

void MainWindow::_build_workflow() {
    // The session, the list and the prompter are dereferenced here and the table is used just
    // below, so all four must be created first.
    _workflow = new DictationWorkflow(*_session, *_list, _settings, *_prompter,
                                      &MediaFile::is_regular, this);
    _workflow->setObjectName(QStringLiteral("dictation_workflow"));
    // The workflow follows the order the table shows, not that of the list. The cast gives null if
    // the table's model is not a proxy.
    _workflow->set_shown_order(qobject_cast<const QAbstractProxyModel*>(table->model()));
    connect(table, &DictationTable::file_selected, this, [this](const QString& path) {
        // Read and reset in one go, even for an empty path, so the flag marks one notification at
        // most.
        const bool stepped = std::exchange(_stepping, false);
        if (!path.isEmpty())
            _workflow->pick(path, stepped);
    });
    // The fourth pedal of the models that have one, or its key: not through the action,
    // which is off once the dictation left the list, so that the typist is told why
    // nothing follows.
    connect(_player, &PlayerController::finish_next_requested, _workflow,
            &DictationWorkflow::finish_and_next);
    connect(_workflow, &DictationWorkflow::picked, this, &MainWindow::_show_pick);
    connect(_workflow, &DictationWorkflow::playback_due, this, &MainWindow::_start_playback);
    // Clears what _show_pick set, so that neither the format label nor the remote track still
    // names a dictation that is gone.
    connect(_workflow, &DictationWorkflow::unloaded, this, [this] {
        _player->unload();
        _lbl_format->setText(QString());
        _lbl_format->setToolTip(QString());
        _update_finish_action();
        _update_remote_track();
    });
    connect(_workflow, &DictationWorkflow::published, this, &MainWindow::_show_published);
    connect(_workflow, &DictationWorkflow::statuses_changed, this, &MainWindow::_update_status_bar);
    connect(_workflow, &DictationWorkflow::finish_saved, this,
            [this](const FolderSession::Saved& saved) { _tell_saved(saved); });
    connect(_workflow, &DictationWorkflow::finish_refused, this, &MainWindow::_tell_finish_gone);
    connect(_workflow, &DictationWorkflow::next_chosen, this, [this](const QString& path) {
        // Through the selection, as the stepping commands pick; the finished row may have
        // moved.
        const int row = table->shown_row(path);
        if (row < 0)
            return;
        // Selecting a row that is already selected changes nothing and would send no notification,
        // so no pick. Clearing first makes it a change; an empty path reported by the clearing is
        // ignored by the file_selected handler.
        table->clearSelection();
        select_and_show(table, row);
    });
    connect(_workflow, &DictationWorkflow::nothing_to_do, this, [this](bool all_done) {
        _player->stop_playback();
        if (all_done)
            _show_message(QStringLiteral("Toutes les dictées sont terminées."), 0, true);
        else
            _show_message(QStringLiteral("Plus aucune dictée à faire."), 3000, true);
    });
}

void MainWindow::_show_pick(const QString& path, bool regular) {
    // Copied before the load, so that the text compared below is the previous dictation's failure.
    // Any other message in the status bar is left in place.
    const std::optional<PlaybackFailure> failure = _player->failure();
    _player->load_checked_file(path, regular);
    // The last dictation's playback failure is not this one's.
    if (failure && status_bar->currentMessage() == failure->text())
        status_bar->clearMessage();
    const QString filename = file_name(path);
    const QString name = shown_text(filename);
    // Drops the leading dot: .wav is shown as WAV.
    const QString ext = name_extension(filename).mid(1).toUpper();
    _lbl_format->setText(QStringLiteral("  %1  |  %2").arg(ext, name));
    _lbl_format->setToolTip(plain_tooltip(name));
    // The row is the selected and current one, so the stepping commands move on from it.
    if (_list->contains(path))
        table->show_picked(path);
    _update_status_bar();
    _update_finish_action();
    _update_remote_track();
    _announce_pick(path);
}

// Play starts the player whatever its state; the other start value toggles, so it pauses a player
// that is already playing.
void MainWindow::_start_playback(DictationWorkflow::Start start) {
    if (start == DictationWorkflow::Start::Play)
        _player->play();
    else
        _player->toggle_play();
}

// Reports how taking the picked dictation ended. The status bar and the actions are refreshed for
// each outcome, and Claimed and Held need no more than that.
void MainWindow::_show_published(const QString& path, DictationWorkflow::Published published,
                                 const FolderSession::Claimed& claimed) {
    _update_status_bar();
    _update_finish_action();
    switch (published) {
    case DictationWorkflow::Published::Claimed:
    case DictationWorkflow::Published::Held:
        return;
    case DictationWorkflow::Published::Failed:
        _tell(Prompter::Icon::Critical, QStringLiteral("Erreur"),
              QStringLiteral("Sauvegarde impossible :\n%1\n\n« %2 » n'est pas prise : les autres "
                             "postes ne la voient pas « En cours ».")
                  .arg(_claim_failure_text(claimed), file_name(path)));
        return;
    case DictationWorkflow::Published::TakenHereAlone:
        // No list file to claim it in: taken here alone.
        if (_list->contains(path)) {
            // The row is read before mark_picked, which changes the entry and may move it in a
            // sorted or filtered table; show_picked receives the old place along with the path.
            const int shown = table->shown_row(path);
            _list->mark_picked(path, _workflow->taker());
            table->show_picked(path, shown);
            // The refresh at the top came before the entry was marked, so the status bar is
            // updated again.
            _update_status_bar();
        }
        return;
    case DictationWorkflow::Published::Gone:
        _show_message(
            QStringLiteral("« %1 » n'est plus dans la liste du dossier : elle n'est pas prise.")
                .arg(file_name(path)),
            10000, true);
        return;
    }
}

void MainWindow::_player_command(const std::function<void()>& command) {
    // A command given right after a pick is meant for the picked dictation.
    _workflow->after_pick(command);
}

// Must be called after each change of the loaded dictation or of its place in the list, since
// nothing here watches for them. It does nothing while the actions or the workflow are missing.
void MainWindow::_update_finish_action() {
    if (_actions == nullptr || _workflow == nullptr)
        return;
    _actions->action(AppActions::FinishAndNext)->setEnabled(_workflow->loaded_listed());
    // A dictation of another folder, or one gone from the list, still plays: it has a time.
    _actions->action(AppActions::CopyTimeStamp)->setEnabled(!_workflow->loaded().isEmpty());
}

void MainWindow::_tell_finish_gone(const QString& name) {
    _show_message(
        QStringLiteral("« %1 » n'est plus dans la liste (retirée ou déplacée depuis un autre "
                       "poste) : elle ne peut pas être terminée ici, choisissez la suivante.")
            .arg(name),
        10000, true);
}

// Picks by moving the selection, so the file_selected handler does the rest. A negative target
// means there is no row to step to.
void MainWindow::_prev_file() {
    const int row = DictationWorkflow::step_target(table->currentRow(), table->rowCount(), false);
    if (row < 0)
        return;
    // Set before the selection changes because the handler reads it during that call. The reset
    // afterwards covers a selection that sent no notification; otherwise the user's next click
    // would count as a step.
    _stepping = true;
    select_and_show(table, row);
    _stepping = false;
}

// Same as _prev_file in the other direction: the last argument of step_target selects forward, and
// the flag must again enclose the selection.
void MainWindow::_next_file() {
    const int row = DictationWorkflow::step_target(table->currentRow(), table->rowCount(), true);
    if (row < 0)
        return;
    _stepping = true;
    select_and_show(table, row);
    _stepping = false;
}

} // namespace orvalis
