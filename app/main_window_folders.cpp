#include "app/main_window.h"

#include "app/app_info.h"
#include "app/duration_filler.h"
#include "appearance/plain_tooltip.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "dictation/folder_session.h"
#include "dictation/folder_tree.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocument>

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
    const QList<uint> chars = path.toUcs4();
    if (chars.size() <= 60)
        return path;
    const QList<uint> tail = chars.mid(chars.size() - 57);
    return QStringLiteral("…") +
           QString::fromUcs4(reinterpret_cast<const char32_t*>(tail.constData()), tail.size());
}

QString unnamed_message(qsizetype count) {
    if (count == 1)
        return QStringLiteral("1 fichier audio ignoré : nom illisible (encodage invalide).");
    return QStringLiteral("%1 fichiers audio ignorés : noms illisibles (encodage invalide).")
        .arg(count);
}

// A menu entry's text shows "&" only when doubled; a single one marks the shortcut letter.
QString menu_text(QString text) {
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The window title takes "[*]" for the modified mark and shows "[*][*]" as "[*]".
QString title_text(QString text) {
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

void MainWindow::_open_folder_dialog() {
    _prompter->choose_folder(this, QStringLiteral("Ouvrir un dossier de dictées"),
                             [this](const QString& folder) {
                                 if (!folder.isEmpty())
                                     _load_folder(folder);
                             });
}

void MainWindow::_load_folder(const QString& folder_path) {
    // The session's signals fill the label, the tree and the table, and tell failures.
    const FolderSession::Opened opened = _session->open(folder_path);
    if (!opened.listed)
        return;
    _check_settings_saved(opened.recent_saved);
    _refresh_recent_menu();
    _update_status_bar();
    setWindowTitle(
        title_text(QStringLiteral("%1  %2 – %3")
                       .arg(APP_NAME, APP_VERSION, QFileInfo(opened.folder).fileName())));
    // Told for each opening, when the folder's files were listed rather than read.
    _skipped_notice = opened.unnamed_audio > 0 ? unnamed_message(opened.unnamed_audio) : QString();
    _show_notices();
}

void MainWindow::_connect_session() {
    connect(_session, &FolderSession::folder_unreadable, this,
            [this](const QString& folder, const QString& error) {
                _prompter->tell(this, QMessageBox::Warning, ERROR_TITLE,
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
    connect(_session, &FolderSession::files_loaded, _durations, &DurationFiller::fill);
    // The list keeps its records, so the player, the selection and the scroll stay.
    connect(_session, &FolderSession::list_merged, this, &MainWindow::_update_status_bar);
    // A pick's own save is not worth a box; its failure is told where the typist looks.
    connect(_session, &FolderSession::entry_published, this, [this](bool ok, const QString& error) {
        if (!ok)
            status_bar->showMessage(QStringLiteral("Sauvegarde impossible : ") + error, 10000);
    });
    connect(_session, &FolderSession::updated_elsewhere, this, [this] {
        status_bar->showMessage(QStringLiteral("Liste mise à jour depuis un autre poste."), 3000);
    });
    // The dictation of another folder stays in the player, but cannot be finished here.
    connect(_session, &FolderSession::files_loaded, this, &MainWindow::_update_finish_action);
    connect(_session, &FolderSession::list_refused, this,
            [this](const QString&, const QString& message) {
                _prompter->tell(this, QMessageBox::Warning, ERROR_TITLE, message);
            });
    connect(_session, &FolderSession::load_failed, this,
            [this](const QString&, const QString& error, const QString& backup_path) {
                _prompter->tell(
                    this, QMessageBox::Warning, ERROR_TITLE,
                    QStringLiteral("Impossible de lire la liste :\n%1\n\nLes fichiers audio du "
                                   "dossier sont affichés à sa place. La liste illisible sera "
                                   "conservée à la prochaine sauvegarde sous :\n%2")
                        .arg(error, native_path(backup_path)));
            });
}

void MainWindow::_add_files_dialog() {
    _prompter->choose_files(
        this, QStringLiteral("Ajouter des fichiers audio"),
        QStringLiteral("Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2);;"
                       "Tous (*)"),
        [this](const QStringList& paths) {
            DictationList added;
            for (const QString& path : paths) {
                auto file = _session->new_record(QFileInfo(path).absoluteFilePath());
                if (_list->add(file))
                    added.push_back(std::move(file));
            }
            _durations->add(added);
            _update_status_bar();
        });
}

void MainWindow::_save_db(std::function<void()> then) {
    _session->save_later([this, then = std::move(then)](const FolderSession::Saved& saved) {
        if (_tell_saved(saved) && then)
            then();
    });
}

bool MainWindow::_tell_saved(const FolderSession::Saved& saved) {
    switch (saved.outcome) {
    case FolderSession::SaveOutcome::NothingOpen:
        return true;
    case FolderSession::SaveOutcome::Failed:
        _prompter->tell(this, QMessageBox::Critical, ERROR_TITLE,
                        QStringLiteral("Sauvegarde impossible :\n") + saved.error);
        return false;
    case FolderSession::SaveOutcome::Saved:
        break;
    }
    status_bar->showMessage(QStringLiteral("✅  Liste sauvegardée."), 3000);
    if (!saved.backup.isEmpty())
        _prompter->tell(this, QMessageBox::Information, SAVED_TITLE, backup_text(saved.backup));
    return true;
}

void MainWindow::_save_at_close(std::function<void(bool close)> done) {
    const FolderSession::Saved saved = _session->save(_list->files());
    if (saved.outcome != FolderSession::SaveOutcome::Failed) {
        if (saved.backup.isEmpty()) {
            done(true);
            return;
        }
        _prompter->tell(this, QMessageBox::Information, SAVED_TITLE, backup_text(saved.backup),
                        [done = std::move(done)] { done(true); });
        return;
    }
    enum { RETRY, DISCARD, CANCEL };
    Prompter::Question question;
    question.icon = QMessageBox::Critical;
    question.title = ERROR_TITLE;
    question.text = QStringLiteral("Sauvegarde impossible :\n%1\n\nLe travail de cette séance "
                                   "n'est pas enregistré dans la liste du dossier.")
                        .arg(saved.error);
    question.buttons = {{QStringLiteral("Réessayer"), QMessageBox::AcceptRole},
                        {QStringLiteral("Fermer sans enregistrer"), QMessageBox::DestructiveRole},
                        {QStringLiteral("Annuler"), QMessageBox::RejectRole}};
    question.default_button = RETRY;
    question.escape_button = CANCEL;
    _prompter->ask(this, question, [this, done = std::move(done)](int button) {
        if (button == RETRY)
            _save_at_close(done);
        else
            done(button == DISCARD);
    });
}

void MainWindow::_publish_pick(const std::shared_ptr<DictationFile>& file) {
    _session->publish_entry(_list->files(), file);
}

void MainWindow::_refresh_recent_menu() {
    // Entries go later: this may run from the triggered signal of one of them.
    for (QAction* action : _m_recent->actions()) {
        _m_recent->removeAction(action);
        action->deleteLater();
    }
    _m_recent->setToolTipsVisible(true);

    const QStringList recent = _session->recent_folders();
    if (recent.isEmpty()) {
        _m_recent->addAction(QStringLiteral("(aucun)"))->setEnabled(false);
        return;
    }
    for (const QString& folder : recent) {
        QAction* action =
            _m_recent->addAction(QStringLiteral("📁  ") + menu_text(recent_label(folder)));
        action->setToolTip(plain_tooltip(folder));
        connect(action, &QAction::triggered, this, [this, folder] { _load_folder(folder); });
    }
    _m_recent->addSeparator();
    connect(_m_recent->addAction(QStringLiteral("🗑  Effacer l'historique")), &QAction::triggered,
            this, &MainWindow::_clear_recent);
}

void MainWindow::_clear_recent() {
    _check_settings_saved(_session->clear_recent());
    _refresh_recent_menu();
}

} // namespace orvalis
