#include "app/main_window.h"

#include "app/app_info.h"
#include "app/duration_filler.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "dictation/folder_session.h"
#include "dictation/folder_tree.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>

namespace orvalis {

namespace {

const QString ERROR_TITLE = QStringLiteral("Erreur");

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

// A tooltip that looks like markup is rendered as such: give it as escaped markup instead.
QString plain_tooltip(const QString& text) {
    return Qt::mightBeRichText(text) ? Qt::convertFromPlainText(text, Qt::WhiteSpacePre) : text;
}

// The window title takes "[*]" for the modified mark and shows "[*][*]" as "[*]".
QString title_text(QString text) {
    return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}

} // namespace

void MainWindow::_open_folder_dialog() {
    const QString folder =
        QFileDialog::getExistingDirectory(this, QStringLiteral("Ouvrir un dossier de dictées"));
    if (!folder.isEmpty())
        _load_folder(folder);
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
    // Told once per opening, when the folder's files were listed rather than read.
    if (opened.unnamed_audio > 0)
        status_bar->showMessage(unnamed_message(opened.unnamed_audio), 10000);
}

void MainWindow::_connect_session() {
    connect(_session, &FolderSession::folder_unreadable, this,
            [this](const QString& folder, const QString& error) {
                QMessageBox::warning(this, ERROR_TITLE,
                                     QStringLiteral("Impossible d'ouvrir le dossier :\n%1\n%2")
                                         .arg(native_path(folder), error));
            });
    connect(_session, &FolderSession::folder_listed, this,
            [this](const QString& folder, const std::vector<FolderEntry>& entries) {
                _dir_label->setText(QStringLiteral("  📂  ") + native_path(folder));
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
                QMessageBox::warning(this, ERROR_TITLE, message);
            });
    connect(_session, &FolderSession::load_failed, this,
            [this](const QString&, const QString& error, const QString& backup_path) {
                QMessageBox::warning(
                    this, ERROR_TITLE,
                    QStringLiteral("Impossible de lire la liste :\n%1\n\nLes fichiers audio du "
                                   "dossier sont affichés à sa place. La liste illisible sera "
                                   "conservée à la prochaine sauvegarde sous :\n%2")
                        .arg(error, native_path(backup_path)));
            });
}

void MainWindow::_add_files_dialog() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Ajouter des fichiers audio"), QString(),
        QStringLiteral("Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2 *.opus "
                       "*.amr *.3gp *.aac *.aiff *.aif *.wma);;Tous (*)"));
    DictationList added;
    for (const QString& path : paths) {
        auto file = _session->new_record(QFileInfo(path).absoluteFilePath());
        if (_list->add(file))
            added.push_back(std::move(file));
    }
    _durations->add(added);
    _update_status_bar();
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
        QMessageBox::critical(this, ERROR_TITLE,
                              QStringLiteral("Sauvegarde impossible :\n") + saved.error);
        return false;
    case FolderSession::SaveOutcome::Saved:
        break;
    }
    status_bar->showMessage(QStringLiteral("✅  Liste sauvegardée."), 3000);
    if (!saved.backup.isEmpty()) {
        QMessageBox::information(
            this, QStringLiteral("Liste sauvegardée"),
            QStringLiteral("L'ancienne liste, illisible, a été conservée sous :\n%1")
                .arg(native_path(saved.backup)));
    }
    return true;
}

bool MainWindow::_save_at_close() {
    for (;;) {
        const FolderSession::Saved saved = _session->save(_list->files());
        if (saved.outcome != FolderSession::SaveOutcome::Failed) {
            if (!saved.backup.isEmpty())
                QMessageBox::information(
                    this, QStringLiteral("Liste sauvegardée"),
                    QStringLiteral("L'ancienne liste, illisible, a été conservée sous :\n%1")
                        .arg(native_path(saved.backup)));
            return true;
        }
        QMessageBox box(QMessageBox::Critical, ERROR_TITLE,
                        QStringLiteral("Sauvegarde impossible :\n%1\n\nLe travail de cette "
                                       "séance n'est pas enregistré dans la liste du dossier.")
                            .arg(saved.error),
                        QMessageBox::NoButton, this);
        QPushButton* retry = box.addButton(QStringLiteral("Réessayer"), QMessageBox::AcceptRole);
        QPushButton* discard =
            box.addButton(QStringLiteral("Fermer sans enregistrer"), QMessageBox::DestructiveRole);
        QPushButton* cancel = box.addButton(QStringLiteral("Annuler"), QMessageBox::RejectRole);
        box.setDefaultButton(retry);
        box.setEscapeButton(cancel);
        box.exec();
        if (box.clickedButton() == retry)
            continue;
        return box.clickedButton() == discard;
    }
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
