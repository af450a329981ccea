#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QFile;

namespace orvalis {

// Opening a dictation's file without ever waiting on something that is not a file: a named
// pipe, a socket, a device or a file of /proc, /sys or /dev (links to them included) is
// refused before anything reads it,
// and a regular file is opened without blocking, then read as usual. Every reader of
// dictation files (headers, lengths, waveform, DSS decoding) goes through here.
class MediaFile {
public:
    // Whether `path` names a regular file, following links; nothing is opened.
    static bool is_regular(const QString& path);
    // A descriptor open for reading on the regular file at `path` (checked on the
    // descriptor itself, so a file swapped for a pipe meanwhile is refused too), or -1.
    // The caller closes it.
    static int open_descriptor(const QString& path);
    // Opens `file` read-only on such a descriptor; false when `path` is not a regular file
    // or cannot be opened.
    static bool open(QFile& file, const QString& path);
    // The file's first `size` bytes (fewer when it is shorter), or no value.
    static std::optional<QByteArray> read_start(const QString& path, int size);
};

} // namespace orvalis
