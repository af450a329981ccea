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
#include "playback/player_panel.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QSysInfo>

#include <algorithm>

namespace orvalis {

namespace {

// Selecting the row picks its dictation through the table's selection notification.
void select_and_show(DictationTable* table, int row) {
    table->selectRow(row);
    table->scrollTo(table->model()->index(row, 1));
}

} // namespace

void MainWindow::_on_file_selected(const std::shared_ptr<DictationFile>& file) {
    if (!file)
        return;
    if (!QFileInfo::exists(file->path)) {
        _prompter->tell(this, QMessageBox::Warning, QStringLiteral("Fichier introuvable"),
                        QStringLiteral("Le fichier n'existe plus :\n") + native_path(file->path));
        return;
    }
    // Another computer may have taken it since the last look: look now, on the list thread,
    // and let the typist choose before taking a dictation held elsewhere. A later pick makes
    // this one moot.
    const quint64 pick = ++_picks;
    _session->look_then([this, file, pick] {
        if (pick == _picks && _list->contains(file))
            _take_pick(file);
    });
}

void MainWindow::_take_pick(const std::shared_ptr<DictationFile>& file) {
    const QString taker = _taker();
    if (file->status == DictationStatus::IN_PROGRESS && !file->taken_by.isEmpty() &&
        file->taken_by != taker) {
        Prompter::Question question;
        question.title = QStringLiteral("Dictée déjà prise");
        question.text = file->taken_text() + QStringLiteral("\n\nL'ouvrir quand même ?");
        question.buttons = {{QStringLiteral("Ouvrir quand même"), QMessageBox::AcceptRole},
                            {QStringLiteral("Annuler"), QMessageBox::RejectRole}};
        question.default_button = 1;
        question.escape_button = 1;
        // A later pick while the box was open makes this answer moot.
        const quint64 pick = _picks;
        _prompter->ask(this, question, [this, file, pick](int button) {
            if (button == 0 && pick == _picks && _list->contains(file))
                _open_pick(file);
        });
        return;
    }
    _open_pick(file);
}

void MainWindow::_open_pick(const std::shared_ptr<DictationFile>& file) {
    const QString taker = _taker();
    const QString failure = player->failure();
    player->load_file(file->path);
    _loaded = file;
    // The last dictation's playback failure is not this one's.
    if (!failure.isEmpty() && status_bar->currentMessage() == failure)
        status_bar->clearMessage();
    const QString name = shown_text(file->filename());
    const QString ext = name_extension(file->filename()).mid(1).toUpper();
    _lbl_format->setText(QStringLiteral("  %1  |  %2").arg(ext, name));
    _lbl_format->setToolTip(plain_tooltip(name));
    // Only the picked row changes; it stays selected and current, so the stepping commands
    // move on from it.
    const bool taken = file->status != DictationStatus::IN_PROGRESS || file->taken_by != taker;
    table->mark_picked(file, taker);
    _update_status_bar();
    _update_finish_action();
    _update_remote_track();
    // Published at once, so others see it "En cours" at their next look.
    if (taken)
        _publish_pick(file);
    if (_settings.auto_play())
        player->toggle_play();
}

void MainWindow::_update_finish_action() {
    if (_actions == nullptr)
        return;
    const bool listed = _loaded && _list->contains(_loaded);
    _actions->action(AppActions::FinishAndNext)->setEnabled(listed);
    // A dictation of another folder, or one gone from the list, still plays: it has a time.
    _actions->action(AppActions::CopyTimeStamp)->setEnabled(_loaded != nullptr);
}

void MainWindow::_finish_and_next() {
    const std::shared_ptr<DictationFile> done = _loaded;
    if (!done || !_list->contains(done))
        return;
    _list->set_status(done, DictationStatus::DONE);
    _update_status_bar();
    // The save brings in what others took since the last look, so it is not offered. Not
    // written: the typist stays on it, and the finish is saved with the next save. A pick
    // made while it ran chose the next dictation already.
    const quint64 pick = _picks;
    _save_db([this, done, pick] {
        if (pick == _picks && _loaded == done)
            _pick_next_after(done);
    });
}

void MainWindow::_pick_next_after(const std::shared_ptr<DictationFile>& done) {
    const int row = table->row_of(done);
    if (row < 0)
        return;
    // The next to do in the order the user sees: below the finished row, then from the top,
    // so that "all finished" is only said when it is true.
    std::shared_ptr<DictationFile> next;
    const int rows = table->rowCount();
    for (int i = 1; i < rows && !next; ++i) {
        const auto candidate = table->file_at((row + i) % rows);
        if (candidate && candidate->status == DictationStatus::TODO)
            next = candidate;
    }
    if (!next) {
        player->stop_playback();
        const bool all_done =
            std::all_of(_list->files().begin(), _list->files().end(),
                        [](const auto& file) { return file->status == DictationStatus::DONE; });
        if (all_done)
            status_bar->showMessage(QStringLiteral("Toutes les dictées sont terminées."));
        else
            status_bar->showMessage(QStringLiteral("Plus aucune dictée à faire."), 3000);
        return;
    }
    // Through the selection, as the stepping commands pick; the finished row may have moved.
    table->clearSelection();
    select_and_show(table, table->row_of(next));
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
    select_and_show(table, current > 0 && current < rows ? current - 1 : rows - 1);
}

void MainWindow::_next_file() {
    const int rows = table->rowCount();
    if (rows == 0)
        return;
    const int current = std::max(-1, table->currentRow());
    select_and_show(table, (current + 1) % rows);
}

} // namespace orvalis
