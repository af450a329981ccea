#include "dictation/folder_session.h"

#include "dictation/list_file.h"
#include "dictation/list_lock.h"
#include "dictation/list_merge.h"
#include "dictation/plain_file.h"
#include "dictation/shared_list_store.h"
#include "settings/app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>

namespace orvalis {

FolderSession::FolderSession(AppSettings& settings, QObject* parent)
    : QObject(parent), _settings(settings), _check_timer(new QTimer(this)),
      _lock_stale_ms(ListLock::STALE_MS), _lock_wait_ms(ListLock::WAIT_MS) {
    // Looks rather than change notices, which do not arrive from network shares.
    _check_timer->setObjectName(QStringLiteral("list_check_timer"));
    _check_timer->setInterval(CHECK_INTERVAL_MS);
    connect(_check_timer, &QTimer::timeout, this, &FolderSession::check_now);
}

FolderSession::~FolderSession() = default;

qsizetype FolderSession::missing_count() const {
    return _store ? _store->missing_count() : 0;
}

void FolderSession::set_lock_times(int stale_ms, int wait_ms) {
    _lock_stale_ms = stale_ms;
    _lock_wait_ms = wait_ms;
    if (_store)
        _store->set_lock_times(stale_ms, wait_ms);
}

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
    _store = std::make_unique<SharedListStore>(_list_path, _folder);
    _store->set_lock_times(_lock_stale_ms, _lock_wait_ms);
    _check_timer->start();
    emit folder_listed(_folder, entries);

    // Whatever holds the name, a link that leads nowhere included: a scan's first save must
    // not create a file where a link points.
    const bool has_list = PlainFile::kind_of(_list_path) != PlainFile::Kind::Missing;
    if (has_list) {
        QSet<QString> listed;
        listed.reserve(static_cast<qsizetype>(entries.size()));
        for (const FolderEntry& entry : entries) {
            if (entry.exists)
                listed.insert(entry.name);
        }
        load_list(&listed);
    } else {
        // The scan is the base: a list another window saves meanwhile merges with it.
        const DictationList files = audio_records(entries);
        _store->start_without_file(files);
        emit files_loaded(files);
    }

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
    load_list(nullptr);
}

void FolderSession::load_list(const QSet<QString>* listed) {
    if (!_store)
        return;
    ListFile::ReadResult result = _store->load(listed);
    if (result.ok) {
        _list_unreadable = false;
        emit files_loaded(result.files);
        return;
    }
    if (_store->not_regular()) {
        std::vector<FolderEntry> entries;
        list_folder(_folder, entries, nullptr);
        const DictationList files = audio_records(entries);
        _store->start_without_file(files);
        emit files_loaded(files);
        emit list_refused(_list_path, SharedListStore::NOT_REGULAR());
        return;
    }
    // The previous folder's records must not stay (a save would write them into this
    // folder's list file): the folder's audio files stand in, as without a list file. They
    // are the base, so a readable list saved elsewhere later gives its values to them; the
    // store still keeps a copy of the unreadable file at the next save.
    _list_unreadable = true;
    std::vector<FolderEntry> entries;
    list_folder(_folder, entries, nullptr);
    const DictationList files = audio_records(entries);
    _store->start_without_file(files);
    emit files_loaded(files);
    emit load_failed(_list_path, result.error, ListFile::backup_path(_list_path));
}

FolderSession::Saved FolderSession::save(const DictationList& files) {
    Saved saved;
    if (!_store)
        return saved;

    const DictationList before = ListMerge::copy(files);
    return tell_saved(files, before, _store->save(files));
}

FolderSession::Saved FolderSession::save_entry(const DictationList& files,
                                               const std::shared_ptr<DictationFile>& file) {
    if (!_store)
        return {};
    const DictationList before = ListMerge::copy(files);
    return tell_saved(files, before, _store->save_entries(files, {file}));
}

FolderSession::Saved FolderSession::tell_saved(const DictationList& files,
                                               const DictationList& before,
                                               SharedListStore::SaveResult result) {
    Saved saved;
    saved.backup = result.backup;
    if (!result.ok) {
        saved.outcome = SaveOutcome::Failed;
        saved.error = result.error;
        return saved;
    }
    _list_unreadable = false;
    saved.outcome = SaveOutcome::Saved;
    if (result.merged)
        tell_merged(files, before, result.files);
    return saved;
}

bool FolderSession::check_now() {
    if (!_store || !_list_source)
        return false;
    const DictationList mine = _list_source();
    const DictationList before = ListMerge::copy(mine);
    SharedListStore::CheckResult result = _store->check(mine);
    // A file that cannot be read now is told by the next save, which keeps a copy of it.
    if (!result.ok || !result.changed)
        return false;
    _list_unreadable = false;
    if (!tell_merged(mine, before, result.files))
        return false;
    emit updated_elsewhere();
    return true;
}

bool FolderSession::tell_merged(const DictationList& mine, const DictationList& before,
                                const DictationList& merged) {
    DictationList changed;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (*mine[i] != *before[i])
            changed.push_back(mine[i]);
    }
    if (merged == mine && changed.empty())
        return false;
    emit list_merged(merged, changed);
    return true;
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
    return _settings.author();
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
