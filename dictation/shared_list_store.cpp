#include "dictation/shared_list_store.h"

#include "base/atomic_file.h"
#include "dictation/list_merge.h"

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

bool SharedListStore::look(const QString& path, Signature* signature, QByteArray* bytes,
                           QString* error) {
    *signature = {};
    QFile file(path);
    if (!file.exists())
        return true;
    // Every look reads the bytes: on network shares times are coarse and a rewrite of the
    // same size within a second would otherwise go unseen.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    *signature = signature_of(path, text);
    if (bytes)
        *bytes = text;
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
    if (!look(_list_path, &disk, &bytes, &result.error)) {
        take_base({}, {}, true);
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
    ListLock lock(_list_path, _stale_ms);
    if (!lock.lock(_wait_ms)) {
        result.error = lock.error();
        return result;
    }

    Signature disk;
    QByteArray bytes;
    if (!look(_list_path, &disk, &bytes, &result.error))
        return result; // what the disk holds is unknown: merging or replacing could lose it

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
    if (!look(_list_path, &disk, &bytes, &result.error)) {
        result.ok = false;
        return result;
    }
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
