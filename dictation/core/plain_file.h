#pragma once

#include "base/platform.h"

#include <QByteArray>
#include <QString>

namespace orvalis {

// The list file and its lock as a shared folder holds them: only a regular file is read,
// and never through a link, so that whoever can write to the folder cannot make a window
// read, copy or overwrite a file elsewhere, nor wait forever on a pipe or a device.
class PlainFile {
public:
    enum class Kind { Missing, Regular, Other }; // Other: a link, a folder, a device, a pipe…

    struct Read {
        Kind kind = Kind::Missing;
        bool ok = false; // a regular file read whole; or nothing there (kind Missing)
        QByteArray bytes;
        qint64 size = -1; // the size the file system gives for the opened file
        QString error;    // why it could not be read, when !ok
    };

    // What is at the path itself, links not followed.
    static Kind kind_of(const QString& path, Platform platform = HOST_PLATFORM);
    // Reads a regular file without following a link and without waiting on what is not a
    // file. Unix opens with O_NOFOLLOW and checks the opened file; elsewhere the path is
    // looked at first, then read.
    static Read read(const QString& path, Platform platform = HOST_PLATFORM);
    // Writes a new file, readable by its owner only, that did not exist before.
    static bool write_new_private(const QString& path, const QByteArray& bytes, QString* error);
};

} // namespace orvalis
