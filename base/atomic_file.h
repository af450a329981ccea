#pragma once

#include "base/file_failure.h"

#include <QByteArray>
#include <QString>

namespace orvalis {

// Replaces a file's content so that a failed write leaves the previous file whole: the
// bytes go to a file beside it, which is renamed over it once all of them are on disk, and
// the folder is synced after the rename so that a power cut cannot undo it.
class AtomicFile {
public:
    // False, with the reason meant for the user in *error, when the bytes could not all be
    // written. A folder that refuses new files while the file itself may be written (the
    // user's choice) gets the file written in place; a failure there is still reported.
    // `failure`, when given, tells what kind of fault it was.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                      FileFailure* failure = nullptr);
    // Syncs a folder's entries (a rename into it) to the disk. False when the folder cannot
    // be opened or synced; a file system that cannot sync folders counts as synced.
    static bool sync_folder(const QString& folder);
};

} // namespace orvalis
