#pragma once

namespace orvalis {

// What stopped a file from being written, as far as the system's error tells it, so that
// the window can say what happened and what to do.
enum class FileFailure {
    None,
    NoRoom,     // the disk, a quota or a size limit is full
    FolderGone, // the folder is no longer there (deleted, renamed, a share gone)
    ReadOnly,   // a read-only file system (a mount, a write-protected medium)
    Denied,     // no right to write there
    Other
};

// The failure an errno value stands for; None for 0.
FileFailure file_failure_of(int error_number);

} // namespace orvalis
