#include "app/main_window.h"

#include "app/app_info.h"
#include "dictation/dictation_file.h"
#include "dictation/dictation_table.h"
#include "dictation/folder_listing.h"
#include "dictation/folder_tree.h"
#include "dictation/list_file.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QStatusBar>
#include <QTextDocument>

#include <algorithm>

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

// New records for the audio files among a folder's entries, in their order.
DictationList audio_records(const QString& folder, const std::vector<FolderEntry>& entries,
                            const QString& author) {
    const QDir dir(folder);
    DictationList files;
    for (const FolderEntry& entry : entries) {
        if (entry.is_dir || !is_audio_name(entry.name))
            continue;
        auto file = std::make_shared<DictationFile>(dir.filePath(entry.name));
        file->author = author;
        files.push_back(std::move(file));
    }
    return files;
}

// The audio files a scan left out because no text names them.
qsizetype unnamed_audio_files(const std::vector<FolderEntry>& unnamed) {
    return std::count_if(unnamed.begin(), unnamed.end(), [](const FolderEntry& entry) {
        return !entry.is_dir && is_audio_name(entry.name);
    });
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
    const QString folder = QDir::cleanPath(QFileInfo(folder_path).absoluteFilePath());
    const QString shown = native_path(folder);

    // List first: a folder that cannot be read leaves the window on the folder it showed.
    std::vector<FolderEntry> entries;
    std::vector<FolderEntry> unnamed;
    QString error;
    if (!list_folder(folder, entries, &error, HOST_PLATFORM, &unnamed)) {
        QMessageBox::warning(
            this, ERROR_TITLE,
            QStringLiteral("Impossible d'ouvrir le dossier :\n%1\n%2").arg(shown, error));
        return;
    }

    _dir_label->setText(QStringLiteral("  📂  ") + shown);
    folder_tree->show_folder(folder, entries);
    _db_path = QDir(folder).filePath(ListFile::NAME());
    _db_unreadable = false;

    const bool has_list = QFileInfo::exists(_db_path);
    if (has_list)
        _load_db();
    else
        table->load_files(audio_records(folder, entries, _settings.author()));

    _check_settings_saved(_settings.add_recent(shown));
    _refresh_recent_menu();
    _update_status_bar();
    setWindowTitle(title_text(
        QStringLiteral("%1  %2 – %3").arg(APP_NAME, APP_VERSION, QFileInfo(folder).fileName())));
    // Told once per opening, when the folder's files were listed rather than read.
    const qsizetype left_out = unnamed_audio_files(unnamed);
    if ((!has_list || _db_unreadable) && left_out > 0)
        status_bar->showMessage(unnamed_message(left_out), 10000);
}

void MainWindow::_load_db() {
    const QString folder = QFileInfo(_db_path).absolutePath();
    ListFile::ReadResult result = ListFile::read(_db_path, folder);
    if (!result.ok) {
        // The previous folder's rows must not stay (a save would write them into this
        // folder's list file): the folder's audio files are shown, as without a list file.
        _db_unreadable = true;
        std::vector<FolderEntry> entries;
        list_folder(folder, entries, nullptr);
        table->load_files(audio_records(folder, entries, _settings.author()));
        QMessageBox::warning(
            this, ERROR_TITLE,
            QStringLiteral("Impossible de lire la liste :\n%1\n\nLes fichiers audio du dossier "
                           "sont affichés à sa place. La liste illisible sera conservée à la "
                           "prochaine sauvegarde sous :\n%2")
                .arg(result.error, native_path(ListFile::backup_path(_db_path))));
        return;
    }
    table->load_files(std::move(result.files));
}

void MainWindow::_add_files_dialog() {
    const QStringList paths = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Ajouter des fichiers audio"), QString(),
        QStringLiteral("Fichiers audio (*.wav *.mp3 *.mp4 *.m4a *.ogg *.flac *.dss *.ds2);;"
                       "Tous (*)"));
    const QString author = _settings.author();
    for (const QString& path : paths) {
        auto file = std::make_shared<DictationFile>(QFileInfo(path).absoluteFilePath());
        file->author = author;
        table->add_file(file);
    }
    _update_status_bar();
}

void MainWindow::_save_db() {
    if (_db_path.isEmpty())
        return;

    // A list file that could not be read is kept whole beside the new one.
    QString backup;
    if (_db_unreadable && QFileInfo::exists(_db_path)) {
        QString error;
        backup = ListFile::keep_backup(_db_path, &error);
        if (backup.isEmpty()) {
            QMessageBox::critical(
                this, ERROR_TITLE,
                QStringLiteral("Sauvegarde impossible :\nla liste illisible %1 n'a pas pu être "
                               "mise de côté (%2) ; elle n'a pas été remplacée.")
                    .arg(native_path(_db_path), error));
            return;
        }
    }

    QString error;
    if (!ListFile::write(_db_path, table->_files, &error)) {
        QMessageBox::critical(this, ERROR_TITLE,
                              QStringLiteral("Sauvegarde impossible :\n") + error);
        return;
    }
    _db_unreadable = false;
    status_bar->showMessage(QStringLiteral("✅  Liste sauvegardée."), 3000);
    if (!backup.isEmpty()) {
        QMessageBox::information(
            this, QStringLiteral("Liste sauvegardée"),
            QStringLiteral("L'ancienne liste, illisible, a été conservée sous :\n%1")
                .arg(native_path(backup)));
    }
}

void MainWindow::_refresh_recent_menu() {
    // Entries go later: this may run from the triggered signal of one of them.
    for (QAction* action : _m_recent->actions()) {
        _m_recent->removeAction(action);
        action->deleteLater();
    }
    _m_recent->setToolTipsVisible(true);

    const QStringList recent = _settings.get_recent();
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
    _check_settings_saved(_settings.set("recent", Json::array()));
    _refresh_recent_menu();
}

} // namespace orvalis
