#include "app/main_window.h"

#include "app/app_actions.h"
#include "app/elided_label.h"
#include "appearance/plain_tooltip.h"
#include "base/shown_text.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "dictation/folder_session.h"
#include "playback/media_file.h"
#include "playback/player_panel.h"

#include <QAction>
#include <QDateTime>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QSysInfo>

#include <algorithm>
#include <utility>

namespace orvalis {

namespace {

// Selecting the row picks its dictation through the table's selection notification.
void select_and_show(DictationTable* table, int row) {
    table->selectRow(row);
    table->scrollTo(table->model()->index(row, 1));
}

} // namespace

void MainWindow::_on_file_selected(const QString& path) {
    const bool stepped = std::exchange(_stepping, false);
    if (path.isEmpty())
        return;
    // What is at the path and what another computer took since the last look are asked on
    // the list thread: a share that does not answer never holds the window. The commands
    // given meanwhile wait for this pick, and a later pick makes it moot.
    const quint64 pick = ++_picks;
    _pick_waiting = true;
    _session->look_then(
        path, &MediaFile::is_regular, [this, path, pick, stepped](FolderSession::PickedFile found) {
            if (!_pick_stands(pick, path))
                return;
            if (found == FolderSession::PickedFile::Missing) {
                _end_pick(false);
                _tell(QMessageBox::Warning, QStringLiteral("Fichier introuvable"),
                      QStringLiteral("Le fichier n'existe plus :\n") + native_path(path));
                return;
            }
            _decide_pick(path, found == FolderSession::PickedFile::Regular, stepped);
        });
}

void MainWindow::_decide_pick(const QString& path, bool regular, bool stepped) {
    const QString taker = _taker();
    const quint64 pick = _picks;
    // An answer counts only for the latest pick, with its record still listed.
    const auto answer_to = [this, path, pick](std::function<void(int)> take) {
        return [this, path, pick, take = std::move(take)](int button) {
            if (_pick_stands(pick, path))
                take(button);
        };
    };
    // Listed: the pick stands.
    const DictationFile* file = _list->file(path);
    if (file->status == DictationStatus::IN_PROGRESS && !file->taken_by.isEmpty() &&
        file->taken_by != taker) {
        _ask(QMessageBox::Question, QStringLiteral("Dictée déjà prise"),
             file->taken_text() + QStringLiteral("\n\nL'ouvrir quand même ?"),
             {QStringLiteral("Ouvrir quand même"), QStringLiteral("Annuler")}, 1,
             answer_to([this, path, regular](int button) {
                 if (button == 0)
                     _take_pick(path, regular, PickMode::TakeEvenIfHeld);
                 else
                     _end_pick(false);
             }));
        return;
    }
    if (file->status == DictationStatus::DONE) {
        const bool theirs = !file->taken_by.isEmpty() && file->taken_by != taker;
        // Stepping passes finished rows: it plays them and reopens none.
        if (stepped) {
            _take_pick(path, regular, PickMode::Listen);
            return;
        }
        if (theirs) {
            _ask(QMessageBox::Question, QStringLiteral("Dictée terminée"), _finished_text(*file),
                 {QStringLiteral("Rouvrir"), QStringLiteral("Écouter sans rouvrir")}, 1,
                 answer_to([this, path, regular](int button) {
                     _take_pick(path, regular, button == 0 ? PickMode::Take : PickMode::ListenNow);
                 }));
            return;
        }
    }
    _take_pick(path, regular, PickMode::Take);
}

QString MainWindow::_finished_text(const DictationFile& file) {
    if (!file.completed)
        return QStringLiteral("Cette dictée a été terminée par %1. La rouvrir ?")
            .arg(file.taken_by);
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(file.completed->to_utc_ms()).toLocalTime();
    return QStringLiteral("Cette dictée a été terminée par %1 le %2 à %3. La rouvrir ?")
        .arg(file.taken_by, at.toString(QStringLiteral("dd/MM/yyyy")),
             at.toString(QStringLiteral("HH:mm")));
}

void MainWindow::_claim_pick(const QString& path, bool even_if_held) {
    const quint64 pick = _picks;
    _session->claim_later(
        path, _taker(),
        even_if_held ? SharedListStore::ClaimMode::EvenIfHeld : SharedListStore::ClaimMode::IfFree,
        [this, path, pick](const FolderSession::Claimed& claimed) {
            _update_status_bar();
            _update_finish_action();
            switch (claimed.outcome) {
            case FolderSession::ClaimOutcome::Claimed:
                return;
            case FolderSession::ClaimOutcome::Failed:
                if (claimed.error != SharedListStore::NOT_REGULAR()) {
                    _tell(QMessageBox::Critical, QStringLiteral("Erreur"),
                          QStringLiteral("Sauvegarde impossible :\n%1\n\n« %2 » n'est pas "
                                         "prise : les autres postes ne la voient pas « En "
                                         "cours ».")
                              .arg(_claim_failure_text(claimed), DictationFile::filename_of(path)));
                    return;
                }
                // A list that is never written, as the typist was told: as without one.
                [[fallthrough]];
            case FolderSession::ClaimOutcome::NothingOpen:
                // No list file to claim it in: taken here alone.
                if (_list->contains(path)) {
                    const int shown = table->shown_row(path);
                    _list->mark_picked(path, _taker());
                    table->show_picked(path, shown);
                    _update_status_bar();
                }
                return;
            case FolderSession::ClaimOutcome::Held:
                // Taken elsewhere first: it plays on here, held by the other.
                if (pick == _picks)
                    _tell(QMessageBox::Information, QStringLiteral("Dictée déjà prise"),
                          _taken_text(claimed.holder, claimed.holder_seen_ms) +
                              QStringLiteral("\n\nVous l'écoutez sans la prendre."));
                return;
            case FolderSession::ClaimOutcome::Gone:
                status_bar->showMessage(
                    QStringLiteral("« %1 » n'est plus dans la liste du dossier : elle n'est pas "
                                   "prise.")
                        .arg(DictationFile::filename_of(path)),
                    10000);
                return;
            }
        });
}

QString MainWindow::_taken_text(const QString& holder, std::optional<qint64> seen_ms) {
    if (!seen_ms)
        return QStringLiteral("Dictée prise par %1").arg(holder);
    return QStringLiteral("Dictée prise par %1 depuis %2")
        .arg(holder, QDateTime::fromMSecsSinceEpoch(*seen_ms).toLocalTime().toString(
                         QStringLiteral("HH:mm")));
}

void MainWindow::_take_pick(const QString& path, bool regular, PickMode mode) {
    const QString taker = _taker();
    const QString failure = player->failure();
    player->load_checked_file(path, regular);
    _loaded = path;
    // Listed: the pick stands.
    const DictationFile* file = _list->file(path);
    // The last dictation's playback failure is not this one's.
    if (!failure.isEmpty() && status_bar->currentMessage() == failure)
        status_bar->clearMessage();
    const QString name = shown_text(file->filename());
    const QString ext = name_extension(file->filename()).mid(1).toUpper();
    _lbl_format->setText(QStringLiteral("  %1  |  %2").arg(ext, name));
    _lbl_format->setToolTip(plain_tooltip(name));
    // The row is the selected and current one, so the stepping commands move on from it.
    table->show_picked(path);
    if (mode != PickMode::Listen && mode != PickMode::ListenNow) {
        if (file->status != DictationStatus::IN_PROGRESS || file->taken_by != taker)
            _claim_pick(path, mode == PickMode::TakeEvenIfHeld);
    }
    _update_status_bar();
    _update_finish_action();
    _update_remote_track();
    if (mode == PickMode::ListenNow)
        player->play();
    else if (_settings.auto_play())
        player->toggle_play();
    _end_pick(true);
}

bool MainWindow::_pick_stands(quint64 pick, const QString& path) {
    if (pick != _picks)
        return false;
    if (!_list->contains(path)) {
        _end_pick(false);
        return false;
    }
    return true;
}

void MainWindow::_end_pick(bool taken) {
    _pick_waiting = false;
    std::vector<std::function<void()>> queued;
    queued.swap(_after_pick);
    if (!taken)
        return;
    for (const auto& command : queued)
        command();
}

void MainWindow::_player_command(const std::function<void()>& command) {
    // A command given right after a pick is meant for the picked dictation.
    if (_pick_waiting)
        _after_pick.push_back(command);
    else
        command();
}

void MainWindow::_update_finish_action() {
    if (_actions == nullptr)
        return;
    const bool listed = !_loaded.isEmpty() && _list->contains(_loaded);
    _actions->action(AppActions::FinishAndNext)->setEnabled(listed);
    // A dictation of another folder, or one gone from the list, still plays: it has a time.
    _actions->action(AppActions::CopyTimeStamp)->setEnabled(!_loaded.isEmpty());
}

void MainWindow::_finish_and_next() {
    const QString done = _loaded;
    if (done.isEmpty())
        return;
    if (!_list->contains(done)) {
        _tell_finish_gone(done);
        return;
    }
    _list->set_status(done, DictationStatus::DONE);
    _update_status_bar();
    // The save brings in what others took since the last look, so it is not offered. Not
    // written: the typist stays on it, and the finish is saved with the next save. A pick
    // made while it ran chose the next dictation already.
    const quint64 pick = _picks;
    _save_db([this, done, pick] {
        if (pick != _picks || _loaded != done)
            return;
        if (!_list->contains(done)) {
            _tell_finish_gone(done);
            return;
        }
        _pick_next_after(done);
    });
}

void MainWindow::_tell_finish_gone(const QString& done) {
    status_bar->showMessage(
        QStringLiteral("« %1 » n'est plus dans la liste (retirée ou déplacée depuis un autre "
                       "poste) : elle ne peut pas être terminée ici, choisissez la suivante.")
            .arg(DictationFile::filename_of(done)),
        10000);
}

void MainWindow::_pick_next_after(const QString& done) {
    const int row = table->shown_row(done);
    if (row < 0) {
        _tell_finish_gone(done);
        return;
    }
    // The next to do in the order the user sees: below the finished row, then from the top,
    // so that "all finished" is only said when it is true.
    QString next;
    const int rows = table->rowCount();
    for (int i = 1; i < rows && next.isEmpty(); ++i) {
        const QString candidate = table->shown_path((row + i) % rows);
        const DictationFile* file = _list->file(candidate);
        if (file && file->status == DictationStatus::TODO)
            next = candidate;
    }
    if (next.isEmpty()) {
        player->stop_playback();
        const bool all_done = std::all_of(
            _list->files().begin(), _list->files().end(),
            [](const DictationFile& file) { return file.status == DictationStatus::DONE; });
        if (all_done)
            status_bar->showMessage(QStringLiteral("Toutes les dictées sont terminées."));
        else
            status_bar->showMessage(QStringLiteral("Plus aucune dictée à faire."), 3000);
        return;
    }
    // Through the selection, as the stepping commands pick; the finished row may have moved.
    table->clearSelection();
    select_and_show(table, table->shown_row(next));
}

QString MainWindow::_taker() const {
    QString author = _settings.author().trimmed();
    if (!author.isEmpty())
        return author;
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    return user + QLatin1Char('@') + QSysInfo::machineHostName();
}

void MainWindow::_prev_file() {
    const int rows = table->rowCount();
    if (rows == 0)
        return;
    const int current = table->currentRow();
    _stepping = true;
    select_and_show(table, current > 0 && current < rows ? current - 1 : rows - 1);
    _stepping = false;
}

void MainWindow::_next_file() {
    const int rows = table->rowCount();
    if (rows == 0)
        return;
    const int current = std::max(-1, table->currentRow());
    _stepping = true;
    select_and_show(table, (current + 1) % rows);
    _stepping = false;
}

} // namespace orvalis
