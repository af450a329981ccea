/*
 * Sorts errno values into the kinds of failure the program tells apart; unlisted ones become
 * Other.
 */
#include "base/file_failure.h"

#include <cerrno>

namespace orvalis {

FileFailure file_failure_of(int error_number) {
    switch (error_number) {
    case 0:
        return FileFailure::None;
    case ENOSPC:
    case EFBIG:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return FileFailure::NoRoom;
    case ENOENT:
    // Part of the path is a file, so no folder can be reached through it.
    case ENOTDIR:
#ifdef ESTALE
    case ESTALE:
#endif
        return FileFailure::FolderGone;
    case EROFS:
        return FileFailure::ReadOnly;
    case EACCES:
    case EPERM:
        return FileFailure::Denied;
    default:
        return FileFailure::Other;
    }
}

} // namespace orvalis
