#include "dictation/core/folder_session.h"

#include "dictation/core/dictation_list_model.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "dictation/core/list_merge.h"
#include "dictation/core/list_worker.h"
#include "dictation/core/plain_file.h"
#include "dictation/core/shared_list_store.h"
#include "settings/app_settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <utility>

namespace orvalis {

FolderSession::FolderSession(AppSettings& settings, QObject* parent)
    : QObject(parent), _settings(settings), _recent(settings), _jobs(new ListJobQueue(this)),
      _check_timer(new QTimer(this)), _lock_stale_ms(ListLock::STALE_MS),
      _lock_wait_ms(ListLock::WAIT_MS) {
    // Looks rather than change notices, which do not arrive from network shares.
    _check_timer->setObjectName(QStringLiteral("list_check_timer"));
    _check_timer->setInterval(CHECK_INTERVAL_MS);
    connect(_check_timer, &QTimer::timeout, this, &FolderSession::check_later);
    connect(_jobs, &ListJobQueue::result_taken, this, &FolderSession::_start_waiting_save);
}

FolderSession::~FolderSession() {
    // The jobs given still run (a save is never dropped); their results are not taken,
    // and never once this object's members are gone.
    delete _jobs;
}

qsizetype FolderSession::missing_count() const {
    return _jobs->has_store() ? _missing : 0;
}

int FolderSession::jobs_pending() const {
    return _jobs->pending() + (_save_waiting.empty() ? 0 : 1);
}

void FolderSession::set_lock_times(int stale_ms, int wait_ms) {
    _lock_stale_ms = stale_ms;
    _lock_wait_ms = wait_ms;
    if (_jobs->has_store())
        _jobs->locked([&](SharedListStore& store) { store.set_lock_times(stale_ms, wait_ms); });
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
    // Jobs given for the folder before still run and are counted until their results come
    // back, which are then dropped.
    _jobs->open_store(_list_path, _folder);
    _missing = 0;
    set_lock_times(_lock_stale_ms, _lock_wait_ms);
    _check_timer->start();
    // What saves killed part-way left behind, and nobody's save is writing any more.
    SharedListStore::remove_stale_temporaries(_list_path);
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
        _load_list(&listed);
    } else {
        // The scan is the base: a list another window saves meanwhile merges with it.
        const DictationList files = _audio_records(entries);
        _jobs->locked([&](SharedListStore& store) { store.start_without_file(files); });
        _take_loaded(files);
    }

    opened.unread_entries = has_list ? _unread : 0;
    opened.recent_saved = _recent.add(native_path(_folder));
    if (!has_list || _list_unreadable) {
        opened.unnamed_audio =
            std::count_if(unnamed.begin(), unnamed.end(), [](const FolderEntry& entry) {
                return !entry.is_dir && is_audio_name(entry.name);
            });
    }
    return opened;
}

void FolderSession::read_list() {
    _load_list(nullptr);
}

void FolderSession::_load_list(const QSet<QString>* listed) {
    if (!_jobs->has_store())
        return;
    // The store's lock is let go before anything is told: a box the window shows then runs
    // an event loop in which looks come.
    bool refused = false;
    DictationList stand_ins;
    const ListFile::ReadResult result = _jobs->locked([&](SharedListStore& store) {
        ListFile::ReadResult read = store.load(listed);
        _missing = store.missing_count();
        _unread = store.unread_count();
        if (read.ok)
            return read;
        // The previous folder's records must not stay (a save would write them into this
        // folder's list file): the folder's audio files stand in, as without a list file.
        // They are the base, so a readable list saved elsewhere later gives its values to
        // them; the store still keeps a copy of the unreadable file at the next save. A
        // list that is not a regular file is neither read nor written at all.
        refused = store.not_regular();
        std::vector<FolderEntry> entries;
        list_folder(_folder, entries, nullptr);
        stand_ins = _audio_records(entries);
        store.start_without_file(stand_ins);
        return read;
    });
    if (result.ok) {
        _list_unreadable = false;
        _take_loaded(result.files);
        return;
    }
    _list_unreadable = !refused;
    _take_loaded(stand_ins);
    if (refused)
        emit list_refused(_list_path, SharedListStore::NOT_REGULAR());
    else
        emit load_failed(_list_path, result.error, ListFile::backup_path(_list_path));
}

FolderSession::Saved FolderSession::save(const DictationList& files) {
    if (!_jobs->has_store())
        return {};
    QElapsedTimer waited;
    waited.start();
    const qint64 bound = static_cast<qint64>(_lock_wait_ms) + SAVE_SLACK_MS;
    // The save starts from the results of the jobs before it, taken first: one given before
    // them would write back what they brought in.
    if (_take_jobs_done(bound)) {
        auto outcome = std::make_shared<std::optional<Saved>>();
        _post_save(files, [outcome](const Saved& saved) { *outcome = saved; });
        while (!*outcome && waited.elapsed() < bound) {
            QThread::msleep(1);
            _jobs->take_results();
        }
        if (*outcome)
            return **outcome;
    }
    // Still under way (a share that does not answer): it goes on, and its result is taken
    // when it comes.
    Saved failed;
    failed.outcome = SaveOutcome::Failed;
    failed.error = QStringLiteral("la liste %1 ne répond pas ; réessayez dans un instant.")
                       .arg(native_path(_list_path));
    return failed;
}

void FolderSession::save_later(std::function<void(const Saved&)> then) {
    _save_waiting.push_back(std::move(then));
    _start_waiting_save();
}

void FolderSession::_start_waiting_save() {
    if (_save_waiting.empty() || _jobs->in_flight() > 0)
        return;
    std::vector<std::function<void(const Saved&)>> asked;
    asked.swap(_save_waiting);
    const auto tell = [asked = std::move(asked)](const Saved& saved) {
        for (const auto& then : asked)
            then(saved);
    };
    if (!_jobs->has_store() || !_list) {
        tell(Saved{});
        return;
    }
    _post_save(_list->snapshot(), tell, true);
}

void FolderSession::_post_save(const DictationList& own, std::function<void(const Saved&)> then,
                               bool copies) {
    using Result = SharedListStore::SaveResult;
    ListJobQueue::StoreJob<Result> job;
    job.kind = Kind::Save;
    job.run = [](SharedListStore& store, const DictationList& work) {
        ListJobQueue::Outcome<Result> outcome;
        outcome.result = store.save(work);
        outcome.files = std::move(outcome.result.files);
        outcome.compare = outcome.result.ok && outcome.result.merged;
        return outcome;
    };
    job.take = [this, run = ++_save_runs, then = std::move(then)](
                   const Result& result, const Changes& changes, bool current) {
        Saved saved;
        saved.run = run;
        saved.backup = result.backup;
        saved.outcome = result.ok ? SaveOutcome::Saved : SaveOutcome::Failed;
        saved.error = result.error;
        saved.failure = result.failure;
        if (current) {
            _missing = changes.missing;
            if (result.ok) {
                _list_unreadable = false;
                if (result.merged)
                    _take_result(changes, false);
            }
        }
        then(saved);
        // The saves asked while this one waited for the lock or the share would wait as
        // long again: they are told this failure, once.
        if (!result.ok && !_save_waiting.empty()) {
            std::vector<std::function<void(const Saved&)>> asked;
            asked.swap(_save_waiting);
            for (const auto& also : asked)
                also(saved);
        }
    };
    _jobs->post_on_store(own, std::move(job), copies);
}

void FolderSession::claim_later(const QString& path, const QString& taker,
                                SharedListStore::ClaimMode mode,
                                std::function<void(const Claimed&)> then) {
    if (!_jobs->has_store() || !_list) {
        then(Claimed{});
        return;
    }
    const int row = _list->row_of(path);
    if (row < 0) {
        Claimed gone;
        gone.outcome = ClaimOutcome::Gone;
        then(gone);
        return;
    }
    using Claim = SharedListStore::Claim;
    ListJobQueue::StoreJob<Claim> job;
    job.kind = Kind::Claim;
    job.run = [index = static_cast<std::size_t>(row), taker, mode](SharedListStore& store,
                                                                   const DictationList& work) {
        ListJobQueue::Outcome<Claim> outcome;
        outcome.result = store.claim(work, work[index], taker, mode);
        outcome.files = std::move(outcome.result.saved.files);
        outcome.compare = outcome.result.saved.ok || outcome.result.outcome == Claim::Outcome::Held;
        return outcome;
    };
    job.take = [this, then = std::move(then)](const Claim& claim, const Changes& changes,
                                              bool current) {
        if (!current)
            return;
        _missing = changes.missing;
        if (claim.saved.ok)
            _list_unreadable = false;
        if (claim.saved.ok || claim.outcome == Claim::Outcome::Held)
            _take_result(changes, false);
        Claimed claimed;
        switch (claim.outcome) {
        case Claim::Outcome::Claimed:
            claimed.outcome = ClaimOutcome::Claimed;
            break;
        case Claim::Outcome::Held:
            claimed.outcome = ClaimOutcome::Held;
            break;
        case Claim::Outcome::Gone:
            claimed.outcome = ClaimOutcome::Gone;
            break;
        case Claim::Outcome::Failed:
            claimed.outcome = ClaimOutcome::Failed;
            break;
        }
        claimed.holder = claim.holder;
        claimed.holder_seen_ms = claim.holder_seen_ms;
        claimed.error = claim.saved.error;
        claimed.failure = claim.saved.failure;
        then(claimed);
    };
    _jobs->post_on_store(_list->snapshot(), std::move(job), true);
}

void FolderSession::check_later() {
    // A save due brings in the same changes.
    if (!_jobs->has_store() || !_list || _jobs->in_flight(Kind::Look) ||
        _jobs->in_flight(Kind::Save) || !_save_waiting.empty())
        return;
    _post_look(QString(), nullptr, nullptr);
}

FolderSession::PickedFile FolderSession::_picked_file(const QString& path,
                                                      const FileCheck& playable) {
    if (!QFileInfo::exists(path))
        return PickedFile::Missing;
    return playable(path) ? PickedFile::Regular : PickedFile::Other;
}

void FolderSession::look_then(const QString& path, FileCheck playable,
                              std::function<void(PickedFile)> then) {
    if (!_jobs->has_store() || !_list) {
        // No list to look at; the file is still asked for beside the window.
        auto picked = std::make_shared<PickedFile>(PickedFile::Missing);
        _jobs->post(
            Kind::Pick,
            [picked, path, playable = std::move(playable)] {
                *picked = _picked_file(path, playable);
            },
            [picked, then = std::move(then)](bool current) {
                if (current)
                    then(*picked);
            });
        return;
    }
    _post_look(path, std::move(playable), std::move(then));
}

void FolderSession::_post_look(const QString& path, FileCheck playable,
                               std::function<void(PickedFile)> then) {
    using Result = SharedListStore::CheckResult;
    auto picked = std::make_shared<PickedFile>(PickedFile::Missing);
    ListJobQueue::StoreJob<Result> job;
    job.kind = then ? Kind::Pick : Kind::Look;
    if (then) {
        job.unlocked = [picked, path, playable = std::move(playable)] {
            *picked = _picked_file(path, playable);
        };
    }
    job.run = [](SharedListStore& store, const DictationList& work) {
        ListJobQueue::Outcome<Result> outcome;
        outcome.result = store.check(work);
        outcome.files = std::move(outcome.result.files);
        outcome.compare = outcome.result.changed;
        return outcome;
    };
    job.take = [this, picked, then = std::move(then)](const Result& result, const Changes& changes,
                                                      bool current) {
        if (!current)
            return;
        _missing = changes.missing;
        if (result.ok && result.changed) {
            _list_unreadable = false;
            _take_result(changes, true);
        }
        if (then)
            then(*picked);
    };
    _jobs->post_on_store(_list->snapshot(), std::move(job), true);
}

void FolderSession::_take_result(const Changes& found, bool looked) {
    const DictationList& own = found.own;
    const DictationList& snapshot = found.snapshot;
    const DictationList& files = found.files;
    if (found.aligned && (!_list || _list->same_paths(own))) {
        // The same records as then: only those the job found changed are touched, each
        // keeping what was changed here meanwhile. Only they are copied from the list.
        DictationList changed;
        std::vector<std::pair<std::shared_ptr<DictationFile>, DictationFile>> values;
        for (const std::size_t i : found.changed) {
            const auto mine = _list ? std::make_shared<DictationFile>(_list->files()[i]) : own[i];
            DictationFile value = *files[i];
            if (*mine != *snapshot[i]) {
                const DictationList one = ListMerge::merge({snapshot[i]}, {mine}, {files[i]});
                if (one.empty())
                    continue;
                value = *one.front();
            }
            if (value != *mine) {
                values.emplace_back(mine, std::move(value));
                changed.push_back(mine);
            }
        }
        if (changed.empty())
            return;
        _give_values(values);
        emit list_merged(_paths_of(changed));
        if (looked)
            emit updated_elsewhere();
        return;
    }
    const DictationList mine = _list_or(own);
    bool same = mine.size() == snapshot.size();
    for (std::size_t i = 0; same && i < mine.size(); ++i)
        same = *mine[i] == *snapshot[i];
    // Changes made here meanwhile stay, over what the job found.
    const DictationList before = same ? snapshot : ListMerge::copy(mine);
    const DictationList merged =
        _adopt(mine, same ? files : ListMerge::merge(snapshot, mine, files));
    if (_tell_merged(mine, before, merged) && looked)
        emit updated_elsewhere();
}

bool FolderSession::_take_jobs_done(qint64 wait_ms) {
    // Taking a result may give another job (a pick's claim, a save asked meanwhile), which
    // the queue then waits for too.
    return _jobs->settle(wait_ms) && _save_waiting.empty();
}

bool FolderSession::check_now() {
    if (!_jobs->has_store() || !_list)
        return false;
    _take_jobs_done(ListWorker::CLOSE_WAIT_MS);
    const DictationList mine = _list->snapshot();
    // The store gives its merged values to the records it is given: copies, whose values
    // reach the window's records through the list.
    const DictationList before = ListMerge::copy(mine);
    const DictationList work = ListMerge::copy(mine);
    const SharedListStore::CheckResult result = _jobs->locked([&](SharedListStore& store) {
        SharedListStore::CheckResult checked = store.check(work);
        _missing = store.missing_count();
        return checked;
    });
    // A file that cannot be read now is told by the next save, which keeps a copy of it.
    if (!result.ok || !result.changed)
        return false;
    _list_unreadable = false;
    if (!_tell_merged(mine, before, _adopt(mine, result.files)))
        return false;
    emit updated_elsewhere();
    return true;
}

bool FolderSession::_tell_merged(const DictationList& mine, const DictationList& before,
                                 const DictationList& merged) {
    DictationList changed;
    for (std::size_t i = 0; i < mine.size(); ++i) {
        if (*mine[i] != *before[i])
            changed.push_back(mine[i]);
    }
    if (merged == mine && changed.empty())
        return false;
    if (_list)
        _list->take_merged(merged, changed);
    emit list_merged(_paths_of(changed));
    return true;
}

DictationList FolderSession::_list_or(const DictationList& own) const {
    return _list ? _list->snapshot() : own;
}

QStringList FolderSession::_paths_of(const DictationList& files) {
    QStringList paths;
    paths.reserve(static_cast<qsizetype>(files.size()));
    for (const auto& file : files)
        paths << file->path;
    return paths;
}

void FolderSession::_give_values(
    const std::vector<std::pair<std::shared_ptr<DictationFile>, DictationFile>>& values) {
    // The copies of the window's list take them too, as the merge goes on from them.
    for (const auto& [file, value] : values)
        *file = value;
    if (!_list)
        return;
    std::vector<DictationListModel::Change> changes;
    changes.reserve(values.size());
    for (const auto& [file, value] : values)
        changes.push_back(
            {file->path, [&value = value](DictationFile& record) { record = value; }});
    _list->edit(changes);
}

DictationList FolderSession::_adopt(const DictationList& mine, const DictationList& merged) {
    // Adopted by copies of mine, so that the values given are known before they are given.
    const DictationList copies = ListMerge::copy(mine);
    std::unordered_map<const DictationFile*, std::size_t> index_of;
    index_of.reserve(copies.size());
    for (std::size_t i = 0; i < copies.size(); ++i)
        index_of.emplace(copies[i].get(), i);
    DictationList result = ListMerge::adopt(copies, merged);
    std::vector<std::pair<std::shared_ptr<DictationFile>, DictationFile>> values;
    for (auto& record : result) {
        const auto it = index_of.find(record.get());
        if (it == index_of.end())
            continue;
        const std::shared_ptr<DictationFile>& own = mine[it->second];
        if (*own != *record)
            values.emplace_back(own, *record);
        record = own;
    }
    _give_values(values);
    return result;
}

void FolderSession::_take_loaded(const DictationList& files) {
    if (_list)
        _list->load(files);
    emit files_loaded(files);
}

std::shared_ptr<DictationFile> FolderSession::new_record(const QString& path) const {
    return _make_record(path, _author());
}

std::shared_ptr<DictationFile> FolderSession::_make_record(const QString& path,
                                                           const QString& by) const {
    auto file = std::make_shared<DictationFile>(path);
    file->author = by;
    if (_recorder_reader)
        _recorder_reader(*file);
    return file;
}

QString FolderSession::_author() const {
    return _settings.value(setting::AUTHOR);
}

QStringList FolderSession::recent_folders() const {
    return _recent.folders();
}

bool FolderSession::clear_recent() {
    return _recent.clear();
}

DictationList FolderSession::_audio_records(const std::vector<FolderEntry>& entries) const {
    const QDir dir(_folder);
    const QString by = _author();
    DictationList files;
    for (const FolderEntry& entry : entries) {
        if (entry.is_dir || !is_audio_name(entry.name))
            continue;
        files.push_back(_make_record(dir.filePath(entry.name), by));
    }
    return files;
}

} // namespace orvalis
