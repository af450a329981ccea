#include "dictation/shared_list_store.h"

#include "base/atomic_file.h"
#include "dictation/list_merge.h"
#include "dictation/plain_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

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

} // namespace

SharedListStore::SharedListStore(const QString& list_path, const QString& folder)
    : _list_path(list_path), _folder(folder) {}

void SharedListStore::set_lock_times(int stale_ms, int wait_ms) {
    _stale_ms = stale_ms;
    _wait_ms = wait_ms;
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

void SharedListStore::take_base(DictationList files, const Signature& signature, bool unreadable) {
    _base = std::move(files);
    _signature = signature;
    _unreadable = unreadable;
}

ListFile::ReadResult SharedListStore::load(const QSet<QString>* listed) {
    ListFile::ReadResult result;
    Signature disk;
    QByteArray bytes;
    if (!look(_list_path, &disk, &bytes, &result.error, &_not_regular)) {
        take_base({}, {}, !_not_regular);
        return result;
    }
    result = ListFile::decode(bytes, _folder, listed);
    if (!result.ok) {
        take_base({}, disk, true);
        return result;
    }
    take_base(ListMerge::copy(result.files), disk, false);
    return result;
}

void SharedListStore::start_without_file(const DictationList& files) {
    take_base(ListMerge::copy(files), _signature, _unreadable);
}

SharedListStore::SaveResult SharedListStore::save(const DictationList& mine) {
    SaveResult result;
    // Neither the list nor its lock is written through a link or into what is not a file.
    if (_not_regular || PlainFile::kind_of(_list_path) == PlainFile::Kind::Other) {
        _not_regular = true;
        result.not_regular = true;
        result.error = NOT_REGULAR();
        return result;
    }
    ListLock lock(_list_path, _stale_ms, &_lock_sighting, _steady_clock);
    if (!lock.lock(_wait_ms)) {
        result.error = lock.error();
        return result;
    }

    Signature disk;
    QByteArray bytes;
    if (!look(_list_path, &disk, &bytes, &result.error, &result.not_regular)) {
        _not_regular = result.not_regular;
        return result; // what the disk holds is unknown: merging or replacing could lose it
    }

    DictationList merged;
    const bool disk_is_base =
        !_unreadable && disk.exists == _signature.exists && disk.bytes == _signature.bytes;
    if (!disk.exists || disk_is_base) {
        merged = ListMerge::copy(mine);
    } else {
        ListFile::ReadResult theirs = ListFile::decode(bytes, _folder);
        if (theirs.ok) {
            merged = ListMerge::merge(_base, mine, theirs.files);
            result.merged = true;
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
            merged = ListMerge::copy(mine);
        }
    }

    // Encoded once: the same bytes are written and become the signature of what is on disk.
    const QByteArray text = ListFile::encode(merged);
    if (PlainFile::kind_of(_list_path) == PlainFile::Kind::Other) {
        _not_regular = result.not_regular = true;
        result.error = NOT_REGULAR();
        return result;
    }
    if (!AtomicFile::write(_list_path, text, &result.error))
        return result;
    const Signature written = signature_of(_list_path, text);
    if (_written_hook)
        _written_hook();
    lock.unlock();

    take_base(ListMerge::copy(merged), written, false);
    result.ok = true;
    result.files = ListMerge::adopt(mine, merged);
    return result;
}

SharedListStore::CheckResult SharedListStore::check(const DictationList& mine) {
    CheckResult result;
    Signature disk;
    QByteArray bytes;
    bool not_regular = false;
    if (!look(_list_path, &disk, &bytes, &result.error, &not_regular)) {
        // Told when it starts: the window then works without the list.
        result.ok = not_regular && _not_regular;
        _not_regular = not_regular;
        return result;
    }
    _not_regular = false;
    // Each look times a colleague's lock too, so a save after it is stalled long enough
    // can break it at once.
    ListLock::watch(_list_path, _lock_sighting, _steady_clock);
    if (disk.exists == _signature.exists && disk.bytes == _signature.bytes) {
        _signature = disk;
        return result;
    }
    if (!disk.exists) {
        // Removed elsewhere: nothing to merge, and the next save writes this list again.
        _signature = disk;
        _unreadable = false;
        return result;
    }
    ListFile::ReadResult theirs = ListFile::decode(bytes, _folder);
    if (!theirs.ok) {
        // Told once: the same bytes are no change at the next look. The base stays, and the
        // next save keeps a copy of the file.
        _signature = disk;
        _unreadable = true;
        result.ok = false;
        result.error = theirs.error;
        return result;
    }
    const DictationList merged = ListMerge::merge(_base, mine, theirs.files);
    take_base(std::move(theirs.files), disk, false);
    result.changed = true;
    result.files = ListMerge::adopt(mine, merged);
    return result;
}

} // namespace orvalis
