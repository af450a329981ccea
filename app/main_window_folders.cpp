#include "app/main_window.h"

#include "app/app_info.h"
#include "app/duration_filler.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "dictation/folder_session.h"
#include "dictation/folder_tree.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTextDocument>

#include <optional>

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

void MainWindow::_tell(QMessageBox::Icon icon, const QString& title, const QString& text,
                       std::function<void()> closed) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    if (closed)
        connect(box, &QMessageBox::finished, this, [closed = std::move(closed)](int) { closed(); });
    box->open();
}

void MainWindow::_ask(QMessageBox::Icon icon, const QString& title, const QString& text,
                      const QStringList& buttons, int escape, std::function<void(int)> answered,
                      int default_button) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::NoButton, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> made;
    for (int i = 0; i < buttons.size(); ++i) {
        made << box->addButton(buttons[i], i == escape ? QMessageBox::RejectRole
                                                       : QMessageBox::AcceptRole);
    }
    const int chosen_default = default_button >= 0 ? default_button : escape;
    if (chosen_default >= 0 && chosen_default < made.size())
        box->setDefaultButton(qobject_cast<QPushButton*>(made[chosen_default]));
    if (escape >= 0 && escape < made.size())
        box->setEscapeButton(made[escape]);
    connect(box, &QMessageBox::finished, this,
            [box, made, escape, answered = std::move(answered)](int) {
                const auto at = made.indexOf(box->clickedButton());
                answered(at >= 0 ? static_cast<int>(at) : escape);
            });
    box->open();
}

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
    // A pick made in the folder before is not taken in this one.
    ++_picks;
    _end_pick(false);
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
        QStringLiteral("Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2);;"
                       "Tous (*)"));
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
    // One save may answer several asks (Ctrl+S pressed while it waited): told once.
    const bool told = saved.run != 0 && saved.run == _told_save_run;
    _told_save_run = saved.run;
    switch (saved.outcome) {
    case FolderSession::SaveOutcome::NothingOpen:
        return true;
    case FolderSession::SaveOutcome::Failed:
        if (!told)
            _tell_save_failed(saved.error);
        return false;
    case FolderSession::SaveOutcome::Saved:
        break;
    }
    status_bar->showMessage(QStringLiteral("✅  Liste sauvegardée."), 3000);
    if (!told)
        _tell_backup(saved.backup);
    return true;
}

void MainWindow::_tell_save_failed(const QString& error) {
    // While the box of a failure is shown, the failures of the saves asked meanwhile are the
    // same one.
    if (_save_failure_shown)
        return;
    _save_failure_shown = true;
    _tell(QMessageBox::Critical, ERROR_TITLE, QStringLiteral("Sauvegarde impossible :\n") + error,
          [this] { _save_failure_shown = false; });
}

void MainWindow::_tell_backup(const QString& backup) {
    if (backup.isEmpty())
        return;
    _tell(QMessageBox::Information, QStringLiteral("Liste sauvegardée"),
          QStringLiteral("L'ancienne liste, illisible, a été conservée sous :\n%1")
              .arg(native_path(backup)));
}

bool MainWindow::_close_saved() {
    switch (_closing) {
    case Closing::Ready:
        return true;
    case Closing::Saving:
    case Closing::Asking:
        return false;
    case Closing::Idle:
        break;
    }
    if (_session->list_path().isEmpty())
        return true;
    // The save runs on the list thread; one that ends at once closes the window at once,
    // and one that waits for the share lets the window be drawn and answer meanwhile.
    _closing = Closing::Saving;
    auto outcome = std::make_shared<std::optional<FolderSession::Saved>>();
    const quint64 close = ++_closes;
    _session->save_later([this, outcome, close](const FolderSession::Saved& saved) {
        *outcome = saved;
        if (close == _closes && _closing == Closing::Saving && _close_in_background)
            _close_save_done(saved);
    });
    _session->settle(CLOSE_AT_ONCE_MS);
    if (*outcome) {
        if ((*outcome)->outcome != FolderSession::SaveOutcome::Failed) {
            _tell_backup((*outcome)->backup);
            _closing = Closing::Ready;
            return true;
        }
        _close_save_done(**outcome);
        return false;
    }
    _close_in_background = true;
    _show_close_wait(true);
    return false;
}

void MainWindow::_build_close_wait() {
    _close_wait = new QWidget(status_bar);
    _close_wait->setObjectName(QStringLiteral("close_wait"));
    auto* layout = new QHBoxLayout(_close_wait);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* label = new QLabel(QStringLiteral("Enregistrement sur le partage…"), _close_wait);
    label->setObjectName(QStringLiteral("close_wait_text"));
    auto* leave = new QPushButton(QStringLiteral("Fermer sans enregistrer"), _close_wait);
    leave->setObjectName(QStringLiteral("close_without_saving"));
    layout->addWidget(label);
    layout->addWidget(leave);
    status_bar->addPermanentWidget(_close_wait);
    _close_wait->hide();
    // The save still runs, and is written when the share answers: only the window goes.
    connect(leave, &QPushButton::clicked, this, [this] {
        if (_closing != Closing::Saving)
            return;
        _close_in_background = false;
        _show_close_wait(false);
        _closing = Closing::Ready;
        close();
    });
}

void MainWindow::_show_close_wait(bool shown) {
    if (_close_wait == nullptr)
        _build_close_wait();
    _close_wait->setVisible(shown);
}

void MainWindow::_close_save_done(const FolderSession::Saved& saved) {
    _close_in_background = false;
    _show_close_wait(false);
    if (saved.outcome != FolderSession::SaveOutcome::Failed) {
        _tell_backup(saved.backup);
        _closing = Closing::Ready;
        close();
        return;
    }
    const quint64 close = ++_closes;
    _ask(QMessageBox::Critical, ERROR_TITLE,
         QStringLiteral("Sauvegarde impossible :\n%1\n\nLe travail de cette séance n'est pas "
                        "enregistré dans la liste du dossier.")
             .arg(saved.error),
         {QStringLiteral("Réessayer"), QStringLiteral("Fermer sans enregistrer"),
          QStringLiteral("Annuler")},
         2, [this, close](int button) {
             if (close != _closes)
                 return;
             _closing = button == 1 ? Closing::Ready : Closing::Idle;
             if (button == 2) {
                 // The typist stays with the work unsaved; the lengths not measured yet
                 // come after.
                 _durations->fill(_list->files());
                 return;
             }
             this->close();
         });
    _closing = Closing::Asking;
}

void MainWindow::_publish_pick(const std::shared_ptr<DictationFile>& file,
                               const DictationFile& before) {
    const DictationFile after = *file;
    _session->publish_entry(
        _list->files(), file,
        [this, file, before, after](const FolderSession::Published& published) {
            if (published.ok || published.moot)
                return;
            // Not written, so not taken: the row shows again what the others see, unless
            // the typist changed it since.
            if (_list->contains(file) && *file == after) {
                _list->edit(file, [&before](DictationFile& record) { record = before; });
                _update_status_bar();
            }
            _tell(QMessageBox::Critical, ERROR_TITLE,
                  QStringLiteral("Sauvegarde impossible :\n%1\n\n« %2 » n'est pas prise : "
                                 "la liste du dossier ne le dit pas aux autres postes.")
                      .arg(published.error, file->filename()));
        });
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
