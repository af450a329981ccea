#include "dictation/folder_session.h"

#include "dictation/list_file.h"
#include "settings/app_settings.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace orvalis {

FolderSession::FolderSession(AppSettings& settings, QObject* parent)
    : QObject(parent), _settings(settings) {}

FolderSession::Opened FolderSession::open(const QString& folder_path) {
    Opened opened;
    opened.folder = QDir::cleanPath(QFileInfo(folder_path).absoluteFilePath());

    // List first: a folder that cannot be read leaves the session on the folder it had.
    std::vector<FolderEntry> entries;
    std::vector<FolderEntry> unnamed;
    QString error;
    if (!list_folder(opened.folder, entries, &error, HOST_PLATFORM, &unnamed)) {
        emit folder_unreadable(opened.folder, error);
        return opened;
    }
    opened.listed = true;
    _folder = opened.folder;
    _list_path = QDir(_folder).filePath(ListFile::NAME());
    _list_unreadable = false;
    emit folder_listed(_folder, entries);

    const bool has_list = QFileInfo::exists(_list_path);
    if (has_list)
        read_list();
    else
        emit files_loaded(audio_records(entries));

    opened.recent_saved = _settings.add_recent(native_path(_folder));
    if (!has_list || _list_unreadable) {
        opened.unnamed_audio =
            std::count_if(unnamed.begin(), unnamed.end(), [](const FolderEntry& entry) {
                return !entry.is_dir && is_audio_name(entry.name);
            });
    }
    return opened;
}

void FolderSession::read_list() {
    ListFile::ReadResult result = ListFile::read(_list_path, _folder);
    if (result.ok) {
        emit files_loaded(result.files);
        return;
    }
    // The previous folder's records must not stay (a save would write them into this
    // folder's list file): the folder's audio files stand in, as without a list file.
    _list_unreadable = true;
    std::vector<FolderEntry> entries;
    list_folder(_folder, entries, nullptr);
    emit files_loaded(audio_records(entries));
    emit load_failed(_list_path, result.error, ListFile::backup_path(_list_path));
}

FolderSession::Saved FolderSession::save(const DictationList& files) {
    Saved saved;
    if (_list_path.isEmpty())
        return saved;

    // A list file that could not be read is kept whole beside the new one.
    if (_list_unreadable && QFileInfo::exists(_list_path)) {
        saved.backup = ListFile::keep_backup(_list_path, &saved.error);
        if (saved.backup.isEmpty()) {
            saved.outcome = SaveOutcome::BackupFailed;
            return saved;
        }
    }
    if (!ListFile::write(_list_path, files, &saved.error)) {
        saved.outcome = SaveOutcome::WriteFailed;
        return saved;
    }
    _list_unreadable = false;
    saved.outcome = SaveOutcome::Saved;
    return saved;
}

std::shared_ptr<DictationFile> FolderSession::new_record(const QString& path) const {
    return make_record(path, author());
}

std::shared_ptr<DictationFile> FolderSession::make_record(const QString& path,
                                                          const QString& by) const {
    auto file = std::make_shared<DictationFile>(path);
    file->author = by;
    if (_recorder_reader)
        _recorder_reader(*file);
    return file;
}

QString FolderSession::author() const {
    const Json author = _settings.get("general.author", "");
    return author.is_string() ? QString::fromStdString(author.get<std::string>()) : QString();
}

QStringList FolderSession::recent_folders() const {
    return _settings.get_recent();
}

bool FolderSession::clear_recent() {
    return _settings.set("recent", Json::array());
}

DictationList FolderSession::audio_records(const std::vector<FolderEntry>& entries) const {
    const QDir dir(_folder);
    const QString by = author();
    DictationList files;
    for (const FolderEntry& entry : entries) {
        if (entry.is_dir || !is_audio_name(entry.name))
            continue;
        files.push_back(make_record(dir.filePath(entry.name), by));
    }
    return files;
}

} // namespace orvalis
