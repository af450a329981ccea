#include "dictation/core/shared_list_store.h"

#include "base/atomic_file.h"
#include "dictation/core/change_clock.h"
#include "dictation/core/list_merge.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <utility>

namespace orvalis {

namespace {

SharedListStore::Signature signature_of(const QString& path, const QByteArray& bytes) {
    SharedListStore::Signature signature;
    const QFileInfo info(path);
    signature.exists = true;
    signature.size = bytes.size();
    signature.modified = info.lastModified().toUTC();
    signature.bytes = bytes;
    return signature;
}

// Every entry a read kept: those the window shows, then those whose file is missing.
DictationList all_of(const ListFile::ReadResult& read) {
    DictationList all = read.files;
    all.insert(all.end(), read.missing.begin(), read.missing.end());
    return all;
}

// Gives each record taken by someone the time this computer first saw it taken: kept from
// `before` (the window's records) while the same claim stands, else now. A list read at
// opening shows claims made before: their own stamp, unless it lies ahead of this clock.
void note_sightings(const DictationList& before, const DictationList& files, bool opening) {
    QHash<QString, const DictationFile*> known;
    for (const auto& file : before) {
        if (file->taken_seen_ms)
            known.insert(file->path, file.get());
    }
    const qint64 now = ChangeClock::now_utc_ms();
    for (const auto& file : files) {
        if (file->status != DictationStatus::IN_PROGRESS || file->taken_by.isEmpty()) {
            file->taken_seen_ms.reset();
            continue;
        }
        const DictationFile* seen = known.value(file->path);
        if (seen && seen->taken_by == file->taken_by && seen->changed == file->changed)
            file->taken_seen_ms = seen->taken_seen_ms;
        else if (opening && file->changed)
            file->taken_seen_ms = std::min(now, file->changed->to_utc_ms());
        else if (!file->taken_seen_ms)
            file->taken_seen_ms = now;
    }
}

} // namespace

SharedListStore::SharedListStore(const QString& list_path, const QString& folder)
    : _list_path(list_path), _folder(folder) {}

void SharedListStore::set_lock_times(int stale_ms, int wait_ms) {
    _stale_ms = stale_ms;
    _wait_ms = wait_ms;
}

int SharedListStore::remove_stale_temporaries(const QString& list_path) {
    const QFileInfo list(list_path);
    const QDir folder = list.absoluteDir();
    const QString name = list.fileName();
    const QRegularExpression pattern(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(name)));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    int removed = 0;
    const QStringList candidates =
        folder.entryList({name + QStringLiteral(".??????")},
                         QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QString& candidate : candidates) {
        if (!pattern.match(candidate).hasMatch())
            continue;
        const QString path = folder.filePath(candidate);
        if (PlainFile::kind_of(path) != PlainFile::Kind::Regular)
            continue;
        const QDateTime changed = QFileInfo(path).lastModified().toUTC();
        if (!changed.isValid() || changed.msecsTo(now) < STALE_TEMPORARY_MS)
            continue;
        if (QFile::remove(path))
            ++removed;
    }
    return removed;
}

QString SharedListStore::NOT_REGULAR() {
    return QStringLiteral("La liste de ce dossier n'est pas un fichier ordinaire ; elle n'est "
                          "ni lue ni modifiée.");
}

bool SharedListStore::look(const QString& path, Signature* signature, QByteArray* bytes,
                           QString* error, bool* not_regular) {
    *signature = {};
    if (not_regular)
        *not_regular = false;
    // Every look reads the bytes: on network shares times are coarse and a rewrite of the
    // same size within a second would otherwise go unseen.
    const PlainFile::Read read = PlainFile::read(path);
    if (read.kind == PlainFile::Kind::Other) {
        if (not_regular)
            *not_regular = true;
        if (error)
            *error = NOT_REGULAR();
        return false;
    }
    if (!read.ok) {
        if (error)
            *error = read.error;
        return false;
    }
    if (read.kind == PlainFile::Kind::Missing)
        return true;
    *signature = signature_of(path, read.bytes);
    if (bytes)
        *bytes = read.bytes;
    return true;
}

PlainFile::Read SharedListStore::_read_bytes() const {
    return _reader ? _reader(_list_path) : PlainFile::read(_list_path);
}

qint64 SharedListStore::_steady_now() const {
    return _steady_clock ? _steady_clock() : ListLock::steady_ms();
}

void SharedListStore::_trust_now() {
    _read_whole_at = _steady_now();
}

void SharedListStore::_know_files(const QSet<QString>* listed, const DictationList& shown) {
    if (listed) {
        _known = *listed;
        return;
    }
    const QString prefix = QDir::cleanPath(_folder) + QLatin1Char('/');
    for (const auto& file : shown) {
        if (file->path.startsWith(prefix))
            _known.insert(file->filename());
    }
}

SharedListStore::Disk SharedListStore::_read_disk(const QSet<QString>* listed, bool skip_same) {
    Disk disk;
    for (int attempt = 1;; ++attempt) {
        const PlainFile::Read read = _read_bytes();
        if (read.kind == PlainFile::Kind::Other) {
            disk.not_regular = true;
            disk.error = NOT_REGULAR();
            return disk;
        }
        if (read.kind == PlainFile::Kind::Missing && read.ok) {
            disk = {};
            disk.ok = true;
            return disk;
        }
        disk.signature = signature_of(_list_path, read.bytes);
        // A network share's cache can hand the new bytes cut to the old length right after
        // a rename: a read shorter than the file, or that does not parse, is taken again.
        disk.unread = !read.ok;
        if (!read.ok) {
            disk.signature.bytes.clear();
            disk.signature.size = -1;
            disk.error = read.error;
        } else if (read.size >= 0 && read.size != read.bytes.size()) {
            disk.error = QStringLiteral("lecture incomplète (%1 octets sur %2)")
                             .arg(read.bytes.size())
                             .arg(read.size);
        } else if (skip_same && _signature.exists && read.bytes == _signature.bytes) {
            // Known already: read whole then, or known to be unreadable.
            disk.ok = !_unreadable;
            disk.same = true;
            return disk;
        } else {
            disk.parsed = ListFile::decode(read.bytes, _folder, listed ? listed : &_known);
            if (disk.parsed.ok) {
                disk.ok = true;
                return disk;
            }
            disk.error = disk.parsed.error;
            // Cut bytes end the text early; another fault is taken again only while that
            // costs little, so a huge hostile file is not parsed over and over.
            if (read.bytes.size() > REPARSE_MAX_BYTES && !disk.parsed.cut)
                return disk;
        }
        if (attempt >= READ_TRIES)
            return disk;
        ++_counts.rereads;
        QThread::msleep(REREAD_PAUSE_MS);
    }
}

void SharedListStore::_take_base(DictationList files, const Signature& signature, bool unreadable) {
    _base = std::move(files);
    _signature = signature;
    _unreadable = unreadable;
}

DictationList SharedListStore::_with_missing(const DictationList& mine) const {
    DictationList all = mine;
    const DictationList kept = ListMerge::copy(_missing);
    all.insert(all.end(), kept.begin(), kept.end());
    return all;
}

DictationList SharedListStore::_split_missing(const DictationList& mine, DictationList merged) {
    QSet<QString> shown;
    shown.reserve(static_cast<qsizetype>(mine.size()));
    for (const auto& file : mine)
        shown.insert(file->path);
    DictationList visible;
    visible.reserve(merged.size());
    _missing.clear();
    for (auto& file : merged) {
        if (shown.contains(file->path) || QFileInfo::exists(file->path))
            visible.push_back(std::move(file));
        else
            _missing.push_back(std::make_shared<DictationFile>(*file));
    }
    note_sightings(mine, visible, false);
    return ListMerge::adopt(mine, visible);
}

ListFile::ReadResult SharedListStore::load(const QSet<QString>* listed) {
    _missing.clear();
    _known.clear();
    _unread.clear();
    _read_whole_at.reset();
    Disk disk = _read_disk(listed, false);
    _not_regular = disk.not_regular;
    if (!disk.ok) {
        ListFile::ReadResult failed;
        failed.error = disk.error;
        _take_base({}, disk.not_regular ? Signature{} : disk.signature, !disk.not_regular);
        return failed;
    }
    _trust_now();
    if (!disk.signature.exists) {
        _take_base({}, {}, false);
        disk.parsed.ok = true;
        return disk.parsed;
    }
    _missing = ListMerge::copy(disk.parsed.missing);
    note_sightings({}, disk.parsed.files, true);
    _know_files(listed, disk.parsed.files);
    _take_base(ListMerge::copy(all_of(disk.parsed)), disk.signature, false);
    _unread = disk.parsed.unread;
    return disk.parsed;
}

void SharedListStore::start_without_file(const DictationList& files) {
    _missing.clear();
    _know_files(nullptr, files);
    _take_base(ListMerge::copy(files), _signature, _unreadable);
}

SharedListStore::SaveResult SharedListStore::save(const DictationList& mine) {
    return _save_list(mine, nullptr);
}

DictationList SharedListStore::_base_with(const DictationList& only) const {
    QHash<QString, const DictationFile*> chosen;
    for (const auto& file : only)
        chosen.insert(file->path, file.get());
    DictationList out;
    out.reserve(_base.size() + only.size());
    QSet<QString> used;
    for (const auto& file : _base) {
        const DictationFile* own = chosen.value(file->path);
        const bool take = own && !used.contains(file->path);
        if (take)
            used.insert(file->path);
        out.push_back(std::make_shared<DictationFile>(take ? *own : *file));
    }
    for (const auto& file : only) {
        if (!used.contains(file->path))
            out.push_back(std::make_shared<DictationFile>(*file));
    }
    return out;
}

SharedListStore::SaveResult SharedListStore::_save_list(const DictationList& mine,
                                                        const DictationList* only,
                                                        const Decide& decide) {
    SaveResult result;
    // Neither the list nor its lock is written through a link or into what is not a file.
    if (_not_regular || PlainFile::kind_of(_list_path) == PlainFile::Kind::Other) {
        _not_regular = true;
        result.not_regular = true;
        result.error = NOT_REGULAR();
        return result;
    }
    // A folder gone (deleted, renamed, a share unmounted) is not made again, nor followed.
    if (!QFileInfo(_folder).isDir()) {
        result.failure = FileFailure::FolderGone;
        result.error =
            QStringLiteral("le dossier %1 n'existe plus.").arg(QDir::toNativeSeparators(_folder));
        return result;
    }
    ListLock lock(_list_path, _stale_ms, &_lock_sighting, _steady_clock);
    if (!lock.lock(_wait_ms)) {
        result.error = lock.error();
        result.failure = lock.failure();
        return result;
    }

    const DictationList mine_all = _with_missing(mine);
    const DictationList to_save = only ? _base_with(*only) : mine_all;
    const DictationList old_base = _base;
    constexpr int ROUNDS = 5;
    for (int round = 1;; ++round) {
        const Disk disk = _read_disk(nullptr, true);
        if (disk.not_regular) {
            _not_regular = result.not_regular = true;
            result.error = disk.error;
            return result;
        }
        if (disk.unread) {
            result.error = disk.error;
            return result; // what the disk holds is unknown: merging or replacing could lose it
        }

        // Entries this version cannot read are the file's: as it holds them now.
        std::vector<QByteArray> unread = _unread;
        if (disk.ok && !disk.same && disk.signature.exists)
            unread = disk.parsed.unread;
        DictationList merged;
        if (!disk.signature.exists || (disk.same && disk.ok)) {
            merged = ListMerge::copy(to_save);
        } else if (disk.ok) {
            merged = ListMerge::merge(_base, to_save, all_of(disk.parsed));
            result.merged = true;
        } else if (_read_whole_at && _steady_now() - *_read_whole_at < TRUSTED_MS) {
            // It read whole a moment ago: caught mid-change, most likely. Replacing it with
            // this window's list alone would lose what others just saved.
            result.error = QStringLiteral("la liste %1 vient d'être modifiée et ne se relit pas "
                                          "entière (%2) ; elle n'a pas été remplacée, "
                                          "réessayez dans un instant.")
                               .arg(QDir::toNativeSeparators(_list_path), disk.error);
            return result;
        } else {
            // A file that cannot be read is kept whole beside the new one.
            result.backup = ListFile::keep_backup(_list_path, &result.error);
            if (result.backup.isEmpty()) {
                result.error =
                    QStringLiteral("la liste illisible %1 n'a pas pu être mise de côté (%2) ; "
                                   "elle n'a pas été remplacée.")
                        .arg(QDir::toNativeSeparators(_list_path), result.error);
                return result;
            }
            merged = ListMerge::copy(to_save);
        }

        if (decide &&
            !decide(merged,
                    disk.signature.exists && !disk.same && disk.ok ? all_of(disk.parsed) : _base))
            return result;

        // Encoded once: the same bytes are written and become the signature of what is on disk.
        const QByteArray text = ListFile::encode(merged, HOST_PLATFORM, unread);
        if (_before_commit_hook)
            _before_commit_hook();

        // Compared just before the write: a saver stalled past the stale time may have lost
        // its lock, and what another wrote meanwhile must go into this save, not under it.
        bool current = lock.still_held();
        if (!current) {
            lock.unlock(); // leaves the one who broke it theirs
            if (!lock.lock(_wait_ms)) {
                result.error = lock.error();
                result.failure = lock.failure();
                return result;
            }
        } else {
            const PlainFile::Read now = _read_bytes();
            current = disk.signature.exists ? now.ok && now.kind == PlainFile::Kind::Regular &&
                                                  now.bytes == disk.signature.bytes
                                            : now.ok && now.kind == PlainFile::Kind::Missing;
        }
        if (!current) {
            ++_counts.recommits;
            if (round < ROUNDS)
                continue;
            result.error = QStringLiteral("la liste %1 change sans cesse ; réessayez dans un "
                                          "instant.")
                               .arg(QDir::toNativeSeparators(_list_path));
            return result;
        }
        if (PlainFile::kind_of(_list_path) == PlainFile::Kind::Other) {
            _not_regular = result.not_regular = true;
            result.error = NOT_REGULAR();
            return result;
        }
        if (!AtomicFile::write(_list_path, text, &result.error, &result.failure))
            return result;
        const Signature written = signature_of(_list_path, text);
        if (_written_hook)
            _written_hook();
        lock.unlock();

        _take_base(ListMerge::copy(merged), written, false);
        _unread = std::move(unread);
        _trust_now();
        result.ok = true;
        // Mine's changes that were not saved stay as they are, over what is on disk now.
        result.files = _split_missing(mine, only ? ListMerge::merge(old_base, mine_all, merged)
                                                 : std::move(merged));
        return result;
    }
}

SharedListStore::Claim SharedListStore::claim(const DictationList& mine,
                                              const std::shared_ptr<DictationFile>& file,
                                              const QString& taker, ClaimMode mode) {
    Claim claim;
    const QString key = file->path;
    std::optional<DictationFile> held;
    bool gone = false;
    const auto decide = [&](DictationList& merged, const DictationList& theirs) {
        held.reset();
        gone = false;
        // Who holds it is what the file says, not what this window last saw.
        const auto in_file = std::find_if(theirs.begin(), theirs.end(),
                                          [&](const auto& entry) { return entry->path == key; });
        if (mode == ClaimMode::IfFree && in_file != theirs.end()) {
            const DictationFile& entry = **in_file;
            if (entry.status == DictationStatus::IN_PROGRESS && !entry.taken_by.isEmpty() &&
                entry.taken_by != taker) {
                held = entry;
                return false;
            }
        }
        const auto in_merged = std::find_if(merged.begin(), merged.end(),
                                            [&](const auto& entry) { return entry->path == key; });
        if (in_merged == merged.end()) {
            gone = true;
            return false;
        }
        (*in_merged)->take(taker);
        return true;
    };
    const DictationList only{file};
    claim.saved = _save_list(mine, &only, decide);
    if (claim.saved.ok) {
        claim.outcome = Claim::Outcome::Claimed;
        return claim;
    }
    if (gone) {
        claim.outcome = Claim::Outcome::Gone;
        return claim;
    }
    if (!held) {
        claim.outcome = Claim::Outcome::Failed;
        return claim;
    }
    // The window is shown the file's view, the holder's claim on this dictation over any
    // pick of its own.
    CheckResult looked = check(mine);
    DictationList files = mine;
    if (looked.changed)
        files = std::move(looked.files);
    for (auto& record : files) {
        if (record->path != key)
            continue;
        const std::optional<qint64> seen =
            record->taken_by == held->taken_by && record->changed == held->changed
                ? record->taken_seen_ms
                : std::nullopt;
        *record = *held;
        record->taken_seen_ms = seen ? seen : ChangeClock::now_utc_ms();
        claim.holder_seen_ms = record->taken_seen_ms;
    }
    if (!claim.holder_seen_ms)
        claim.holder_seen_ms = ChangeClock::now_utc_ms();
    claim.outcome = Claim::Outcome::Held;
    claim.holder = held->taken_by;
    claim.saved.files = std::move(files);
    claim.saved.merged = true;
    return claim;
}

SharedListStore::CheckResult SharedListStore::check(const DictationList& mine) {
    CheckResult result;
    // Each look times a colleague's lock too, so a save after it is stalled long enough
    // can break it at once.
    ListLock::watch(_list_path, _lock_sighting, _steady_clock);
    const Disk disk = _read_disk(nullptr, true);
    if (disk.not_regular) {
        // Told when it starts: the window then works without the list.
        result.ok = _not_regular;
        _not_regular = true;
        result.error = disk.error;
        return result;
    }
    _not_regular = false;
    if (disk.unread) {
        result.ok = false;
        result.error = disk.error;
        return result;
    }
    if (disk.same) {
        if (_unreadable)
            return result; // told when it was first seen
        _signature = disk.signature;
        _trust_now();
        // An entry kept aside whose file is back shows again.
        bool back = false;
        for (const auto& file : _missing)
            back = back || QFileInfo::exists(file->path);
        if (!back)
            return result;
        result.changed = true;
        result.files = _split_missing(mine, _with_missing(mine));
        return result;
    }
    if (!disk.signature.exists) {
        // Removed elsewhere: nothing to merge, and the next save writes this list again.
        _signature = disk.signature;
        _unreadable = false;
        return result;
    }
    if (!disk.ok) {
        // Told once: the same bytes are no change at the next look. The base stays, and the
        // next save keeps a copy of the file (unless it read whole a moment ago).
        _signature = disk.signature;
        _unreadable = true;
        result.ok = false;
        result.error = disk.error;
        return result;
    }
    const DictationList theirs = all_of(disk.parsed);
    const DictationList merged = ListMerge::merge(_base, _with_missing(mine), theirs);
    _take_base(ListMerge::copy(theirs), disk.signature, false);
    _unread = disk.parsed.unread;
    _trust_now();
    result.changed = true;
    result.files = _split_missing(mine, merged);
    return result;
}

} // namespace orvalis
