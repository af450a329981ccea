/*
 * Opens folders, adds audio files, saves the list and rebuilds the recent-folders menu:
 * FolderSession does the work, and the results go to the widgets and to Prompter boxes. An opening
 * runs through _load_folder, while the signals linked in _connect_session bring the label, the
 * tree and the failures, so these links must exist before a folder is opened. An ordinary save
 * ends in _tell_saved; the save at close ends in a `done` callback that says whether the window
 * may go. Answers to boxes come back through callbacks, so _told_save_run, _save_failure_shown and
 * _close_leave carry the state from one call to the next.
 */
#include "app/main_window.h"

#include "app/app_info.h"
#include "app/duration_filler.h"
#include "appearance/plain_tooltip.h"
#include "base/file_failure.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_listing.h"
#include "dictation/core/folder_session.h"
#include "dictation/ui/dictation_table.h"
#include "dictation/ui/folder_tree.h"
#include "dictation/ui/table_guide.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>

#include <utility>

namespace orvalis {

namespace {

const QString ERROR_TITLE = QStringLiteral("Erreur");
const QString SAVED_TITLE = QStringLiteral("Liste sauvegardée");

QString backup_text(const QString& backup) {
    return QStringLiteral("L'ancienne liste, illisible, a été conservée sous :\n%1")
        .arg(native_path(backup));
}

// The recent-folder label: paths over 60 characters keep their last 57 behind an ellipsis.
QString recent_label(const QString& path) {
    // Counted in code points rather than UTF-16 units, so the cut cannot split a surrogate pair,
    // such as an emoji in a folder name.
    const QList<uint> chars = path.toUcs4();
    if (chars.size() <= 60)
        return path;
    // A path of 61 characters loses its first 4 and shows as 58, ellipsis included; the end is
    // kept because it names the folder itself.
    const QList<uint> tail = chars.mid(chars.size() - 57);
    return QStringLiteral("…") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

// Called with a count of at least 1: _load_folder leaves the message out for zero.
QString unnamed_message(qsizetype count) {
    if (count == 1)
        return QStringLiteral("1 fichier audio ignoré : nom illisible (encodage invalide).");
    return QStringLiteral("%1 fichiers audio ignorés : noms illisibles (encodage invalide).")
        .arg(count);
}

// What stopped a save, and what the typist can do about it.
QString save_failure_text(const FolderSession::Saved& saved, const QString& folder) {
    const QString shown = native_path(folder);
    switch (saved.failure) {
    case FileFailure::NoRoom:
        return QStringLiteral("Il n'y a plus de place sur le disque du dossier %1.\nLibérez de "
                              "la place (ou demandez-le à qui gère le partage), puis enregistrez "
                              "de nouveau.")
            .arg(shown);
    case FileFailure::FolderGone:
        return QStringLiteral("Le dossier %1 n'existe plus : il a été supprimé, renommé ou "
                              "déconnecté.\nRouvrez-le là où il se trouve maintenant ; rien n'a "
                              "été écrit ailleurs.")
            .arg(shown);
    case FileFailure::ReadOnly:
        return QStringLiteral("Le dossier %1 est en lecture seule.\nLa liste ne peut pas y être "
                              "enregistrée : demandez l'accès en écriture, ou travaillez sur une "
                              "copie du dossier.")
            .arg(shown);
    case FileFailure::Denied:
        return QStringLiteral("Vous n'avez pas le droit d'écrire dans le dossier %1.\nDemandez "
                              "l'accès en écriture à qui gère ce dossier, puis enregistrez de "
                              "nouveau.")
            .arg(shown);
    // These two have no advice of their own, so the session's error text is shown as it came. With
    // no default label, a compiler that checks switches can point out a newly added failure kind.
    case FileFailure::None:
    case FileFailure::Other:
        break;
    }
    return saved.error;
}

QString unread_message(qsizetype count) {
    if (count == 1)
        return QStringLiteral("1 entrée de la liste ne peut pas être lue par cette version ; elle "
                              "est conservée telle quelle.");
    return QStringLiteral("%1 entrées de la liste ne peuvent pas être lues par cette version ; "
                          "elles sont conservées telles quelles.")
        .arg(count);
}

// A menu entry's text shows "&" only when doubled; a single one marks the shortcut letter.
QString menu_text(QString text) {
    // "R&D" becomes "R&&D", which the menu shows as "R&D". The parameter is a copy, so the
    // replacement in place leaves the caller's text alone.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The window title takes "[*]" for the modified mark and shows "[*][*]" as "[*]".
QString title_text(QString text) {
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

void MainWindow::_open_folder_dialog() {
    _prompter->choose_folder(QStringLiteral("Ouvrir un dossier de dictées"),
                             [this](const QString& folder) {
                                 // An empty path means that no folder was chosen: the open one
                                 // stays.
                                 if (!folder.isEmpty())
                                     _load_folder(folder);
                             });
}

void MainWindow::_load_folder(const QString& folder_path) {
    // The session's signals fill the label, the tree and the table, and tell failures.
    const FolderSession::Opened opened = _session->open(folder_path);
    // The folder could not be listed: the title, the recent menu, the notice and the pick under
    // way stay as they were.
    if (!opened.listed)
        return;
    // A pick made in the folder before is not taken in this one.
    _workflow->folder_opened();
    _table_guide->set_shown(TableGuide::Shown::EmptyFolder);
    _check_settings_saved(opened.recent_saved);
    // Rebuilt after the opening, which may have changed the session's recent folders.
    _refresh_recent_menu();
    _update_status_bar();
    // The three values go in through a single arg call, so a folder named "a%2" keeps its "%2";
    // chained calls would replace it. The folder's last path component alone is shown:
    // "/srv/notes" gives "notes".
    setWindowTitle(
        title_text(QStringLiteral("%1  %2 – %3")
                       .arg(APP_NAME, APP_VERSION, QFileInfo(opened.folder).fileName())));
    // Told for each opening, when entries could not be read or the folder's files were
    // listed rather than read.
    QStringList told;
    if (opened.unread_entries > 0)
        told << unread_message(opened.unread_entries);
    if (opened.unnamed_audio > 0)
        told << unnamed_message(opened.unnamed_audio);
    // Assigned even when nothing is to be told: the empty text takes away the notice of the folder
    // opened before.
    _skipped_notice = told.join(QLatin1Char(' '));
    _show_notices();
}

// The session and the duration filler must exist by now, since they are the ends of these
// connections; the list, the tree and the label are used only once a signal comes.
void MainWindow::_connect_session() {
    connect(_session, &FolderSession::folder_unreadable, this,
            [this](const QString& folder, const QString& error) {
                _prompter->tell(Prompter::Icon::Warning, ERROR_TITLE,
                                QStringLiteral("Impossible d'ouvrir le dossier :\n%1\n%2")
                                    .arg(native_path(folder), error));
            });
    connect(_session, &FolderSession::folder_listed, this,
            [this](const QString& folder, const std::vector<FolderEntry>& entries) {
                _dir_label->setText(QStringLiteral("  📂  ") + native_path(folder));
                // Before the records come: those of files elsewhere are told apart.
                _list->set_folder(folder);
                folder_tree->show_folder(folder, entries);
            });
    // The session has put the records into the list: their lengths are measured now.
    connect(_session, &FolderSession::files_loaded, _durations, [this] { _durations->fill(); });
    // The list keeps its records, so the player, the selection and the scroll stay.
    connect(_session, &FolderSession::list_merged, this, &MainWindow::_update_status_bar);
    connect(_session, &FolderSession::updated_elsewhere, this, [this] {
        _show_message(QStringLiteral("Liste mise à jour depuis un autre poste."), 3000);
    });
    // The dictation of another folder stays in the player, but cannot be finished here.
    connect(_session, &FolderSession::files_loaded, this, &MainWindow::_update_finish_action);
    connect(_session, &FolderSession::list_refused, this,
            [this](const QString&, const QString& message) {
                _prompter->tell(Prompter::Icon::Warning, ERROR_TITLE, message);
            });
    // The unreadable list has not been moved yet when this is told: the box names the place it
    // will take at the next save.
    connect(_session, &FolderSession::load_failed, this,
            [this](const QString&, const QString& error, const QString& backup_path) {
                _prompter->tell(
                    Prompter::Icon::Warning, ERROR_TITLE,
                    QStringLiteral("Impossible de lire la liste :\n%1\n\nLes fichiers audio du "
                                   "dossier sont affichés à sa place. La liste illisible sera "
                                   "conservée à la prochaine sauvegarde sous :\n%2")
                        .arg(error, native_path(backup_path)));
            });
}

void MainWindow::_add_files_dialog() {
    _prompter->choose_files(
        QStringLiteral("Ajouter des fichiers audio"),
        QStringLiteral("Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2 *.opus "
                       "*.amr *.3gp *.aac *.aiff *.aif *.wma);;Tous (*)"),
        [this](const QStringList& paths) {
            QStringList added;
            for (const QString& path : paths) {
                // Made absolute first, so the record does not depend on the directory the program
                // runs in.
                const auto file = _session->new_record(QFileInfo(path).absoluteFilePath());
                // Only the records the list accepts go on to be measured; one it turns down is
                // dropped without a message.
                if (_list->add(*file))
                    added << file->path;
            }
            _durations->add(added);
            _update_status_bar();
        });
}

// `then` is moved into the callback because the save ends after this method has returned.
void MainWindow::_save_db(std::function<void()> then) {
    _session->save_later([this, then = std::move(then)](const FolderSession::Saved& saved) {
        // _tell_saved stands first so that the outcome is told even when no `then` was given.
        // `then` runs after a written save and also when no list was open, but not after a
        // failure.
        if (_tell_saved(saved) && then)
            then();
    });
}

void MainWindow::_tell(Prompter::Icon icon, const QString& title, const QString& text,
                       Prompter::Closed closed) {
    _prompter->tell(icon, title, text, std::move(closed));
}

// Returns whether the caller may go on, which does not depend on whether a box was shown. If run 7
// answers two asks, the first call shows its box and stores 7; the second finds 7, shows no box
// and returns the same result.
bool MainWindow::_tell_saved(const FolderSession::Saved& saved) {
    // One save may answer several asks (Ctrl+S pressed while it waited): told once.
    const bool told = saved.run != 0 && saved.run == _told_save_run;
    _told_save_run = saved.run;
    switch (saved.outcome) {
    // With nothing open there is nothing to lose, so this counts as success, without a message.
    case FolderSession::SaveOutcome::NothingOpen:
        return true;
    case FolderSession::SaveOutcome::Failed:
        if (!told)
            _tell_save_failed(save_failure_text(saved, _session->folder()));
        // Outside the test on `told`, so that each ask answered by a failed save has its `then`
        // held back.
        return false;
    case FolderSession::SaveOutcome::Saved:
        break;
    }
    _show_message(QStringLiteral("✅  Liste sauvegardée."), 3000);
    if (!told && !saved.backup.isEmpty())
        _tell(Prompter::Icon::Information, SAVED_TITLE, backup_text(saved.backup));
    return true;
}

// Wraps the claim's failure in a Saved so that both share one set of texts. Only `failure` and
// `error` matter here, being the fields save_failure_text reads.
QString MainWindow::_claim_failure_text(const FolderSession::Claimed& claimed) const {
    FolderSession::Saved saved;
    saved.outcome = FolderSession::SaveOutcome::Failed;
    saved.error = claimed.error;
    saved.failure = claimed.failure;
    return save_failure_text(saved, _session->folder());
}

void MainWindow::_tell_save_failed(const QString& error) {
    // While the box of a failure is shown, the failures of the saves asked meanwhile are the
    // same one.
    if (_save_failure_shown)
        return;
    // Set before the box opens: a prompter that answers at once would otherwise clear the flag
    // first and leave it set for good, hiding later failures.
    _save_failure_shown = true;
    _tell(Prompter::Icon::Critical, ERROR_TITLE,
          QStringLiteral("Sauvegarde impossible :\n") + error,
          [this] { _save_failure_shown = false; });
}

// Calls `done` once, with true to close and false to stay, either before returning or later from a
// callback.
void MainWindow::_save_at_close(const std::function<void(bool close)>& done) {
    // No list file, so nothing to save: the close goes ahead.
    if (_session->list_path().isEmpty()) {
        done(true);
        return;
    }
    // The save runs on the list thread. One that ends at once closes the window at once; one
    // that waits for the share shows so, with a way to close without it, and the window is
    // drawn and answers meanwhile.
    auto settled = std::make_shared<bool>(false);
    _session->save_later([this, settled, done](const FolderSession::Saved& saved) {
        // The save's end and the leave button share this flag, and the first to set it wins. If
        // the typist has already left, the late outcome is dropped and `done` does not run twice.
        if (std::exchange(*settled, true))
            return;
        // Hidden before the outcome is handled, because a retry may start a new save that shows
        // the wait again.
        _show_close_wait({});
        _close_save_done(saved, done);
    });
    // Gives the save up to 300 ms. One that ends after 80 ms has run its callback and set the
    // flag, so the wait is never shown; one still running at 300 ms leads to the button below.
    _session->settle(CLOSE_AT_ONCE_MS);
    if (*settled)
        return;
    // The save still runs, and is written when the share answers: only the window goes.
    _show_close_wait([settled, done] {
        if (!std::exchange(*settled, true))
            done(true);
    });
}

void MainWindow::_close_save_done(const FolderSession::Saved& saved,
                                  std::function<void(bool close)> done) {
    // Closes for a written save and for one with nothing open alike; if an old list was set aside,
    // only after the typist has dismissed the box that says where.
    if (saved.outcome != FolderSession::SaveOutcome::Failed) {
        if (saved.backup.isEmpty()) {
            done(true);
            return;
        }
        _tell(Prompter::Icon::Information, SAVED_TITLE, backup_text(saved.backup),
              [done = std::move(done)] { done(true); });
        return;
    }
    // The values are positions in question.buttons: 0, 1 and 2 must follow the order of the list
    // below, or an answer would trigger another button's action.
    enum { RETRY, DISCARD, CANCEL };
    Prompter::Question question;
    question.icon = Prompter::Icon::Critical;
    question.title = ERROR_TITLE;
    question.text = QStringLiteral("Sauvegarde impossible :\n%1\n\nLe travail de cette séance "
                                   "n'est pas enregistré dans la liste du dossier.")
                        .arg(save_failure_text(saved, _session->folder()));
    question.buttons = {{QStringLiteral("Réessayer"), Prompter::Role::Accept},
                        {QStringLiteral("Fermer sans enregistrer"), Prompter::Role::Destructive},
                        {QStringLiteral("Annuler"), Prompter::Role::Reject}};
    question.default_button = RETRY;
    question.escape_button = CANCEL;
    _prompter->ask(question, [this, done = std::move(done)](int button) {
        // A retry goes through the whole save again with the same `done`, so it can fail and ask
        // again. Of the other answers only DISCARD closes; CANCEL, which Escape gives too, keeps
        // the window open.
        if (button == RETRY)
            _save_at_close(done);
        else
            done(button == DISCARD);
    });
}

void MainWindow::_show_close_wait(std::function<void()> leave) {
    // Built at the first slow close and reused afterwards; the status bar owns it.
    if (_close_wait == nullptr) {
        _close_wait = new QWidget(status_bar);
        _close_wait->setObjectName(QStringLiteral("close_wait"));
        auto* layout = new QHBoxLayout(_close_wait);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Enregistrement sur le partage…"), _close_wait);
        label->setObjectName(QStringLiteral("close_wait_text"));
        auto* button = new QPushButton(QStringLiteral("Fermer sans enregistrer"), _close_wait);
        button->setObjectName(QStringLiteral("close_without_saving"));
        layout->addWidget(label);
        layout->addWidget(button);
        status_bar->addPermanentWidget(_close_wait);
        connect(button, &QPushButton::clicked, this, [this] {
            // Taken out of the member before the call: a second click finds nothing to run, and
            // the function stays alive even if what it does replaces _close_leave.
            const std::function<void()> leave = std::exchange(_close_leave, {});
            _close_wait->hide();
            if (leave)
                leave();
        });
    }
    // The button is connected once and reads this member when clicked, so a new wait only has to
    // replace it. An empty function hides the strip: it is visible only while there is something
    // to run.
    _close_leave = std::move(leave);
    _close_wait->setVisible(static_cast<bool>(_close_leave));
}

void MainWindow::_refresh_recent_menu() {
    // Entries go later: this may run from the triggered signal of one of them.
    for (QAction* action : _m_recent->actions()) {
        // Removed at once so the rebuilt menu does not show the old entries beside the new ones,
        // while the deletion waits for the event loop.
        _m_recent->removeAction(action);
        action->deleteLater();
    }
    // Menus do not show tooltips by default, and a shortened label needs its full path there.
    _m_recent->setToolTipsVisible(true);

    const QStringList recent = _session->recent_folders();
    if (recent.isEmpty()) {
        // A disabled entry keeps the submenu from opening blank; there is no history to clear
        // either, so that entry is left out.
        _m_recent->addAction(QStringLiteral("(aucun)"))->setEnabled(false);
        return;
    }
    for (const QString& folder : recent) {
        // Shortened first, then the "&" doubled: the other way round, the cut could fall between
        // the two and leave a single "&" that marks a shortcut letter.
        QAction* action =
            _m_recent->addAction(QStringLiteral("📁  ") + menu_text(recent_label(folder)));
        action->setToolTip(plain_tooltip(folder));
        // The folder is captured by value, as the list it comes from ends with this method.
        // Loading it rebuilds this same menu, which is why the entry clicked must outlive the
        // call.
        connect(action, &QAction::triggered, this, [this, folder] { _load_folder(folder); });
    }
    _m_recent->addSeparator();
    connect(_m_recent->addAction(QStringLiteral("🗑  Effacer l'historique")), &QAction::triggered,
            this, &MainWindow::_clear_recent);
}

void MainWindow::_clear_recent() {
    // The history is cleared before the menu is rebuilt, since the rebuild reads the session's
    // list again; a settings file that could not be written is told but does not stop it.
    _check_settings_saved(_session->clear_recent());
    _refresh_recent_menu();
}

} // namespace orvalis
