/*
 * Classifies what stands at a path and reads or creates regular files there, for the shared list.
 * Reading has two routes: one opens first and judges the opened descriptor, the other looks at the
 * path by name, then opens it. The platform argument picks the route on Unix builds; other builds
 * have only the second. Both report through the same Read, where nothing at the path normally
 * counts as success with no bytes.
 */
#include "dictation/core/plain_file.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvalis {

namespace {

PlainFile::Kind kind_by_info(const QString& path) {
    const QFileInfo info(path);
    // Tested before exists(), which follows links: a link to a deleted target would otherwise pass
    // for Missing.
    if (info.isSymLink() || info.isJunction())
        return PlainFile::Kind::Other;
    if (!info.exists())
        return PlainFile::Kind::Missing;
    return info.isFile() ? PlainFile::Kind::Regular : PlainFile::Kind::Other;
}

PlainFile::Read read_by_info(const QString& path) {
    PlainFile::Read read;
    read.kind = kind_by_info(path);
    if (read.kind != PlainFile::Kind::Regular) {
        read.ok = read.kind == PlainFile::Kind::Missing;
        return read;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // Removed between the look and the open: the same answer as if it had never been there.
        if (!file.exists()) {
            read.kind = PlainFile::Kind::Missing;
            read.ok = true;
            return read;
        }
        read.error = file.errorString();
        return read;
    }
    read.size = file.size();
    read.bytes = file.readAll();
    // readAll() returns what it got even when it fails, so only error() tells a partial read from
    // a whole one.
    if (file.error() != QFileDevice::NoError) {
        read.error = file.errorString();
        read.bytes.clear();
        return read;
    }
    read.ok = true;
    return read;
}

#ifdef Q_OS_UNIX
PlainFile::Read read_no_follow(const QString& path) {
    PlainFile::Read read;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: a pipe put in the file's place must not hold the reader.
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int cause = errno;
        // The kind is already Missing by default.
        if (cause == ENOENT) {
            read.ok = true;
            return read;
        }
        if (cause == ELOOP) {
            read.kind = PlainFile::Kind::Other;
            return read;
        }
        // A regular file refused for its permissions stays Regular, with ok false. The cause was
        // saved first because this call can overwrite errno.
        read.kind = PlainFile::kind_of(path, Platform::Linux);
        read.error = qt_error_string(cause);
        return read;
    }
    struct stat st {};
    // Asks the descriptor, not the path, so swapping the name after the open changes nothing. A
    // folder opens read-only without error and is turned away here.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        read.kind = PlainFile::Kind::Other;
        return read;
    }
    read.kind = PlainFile::Kind::Regular;
    // Taken before the bytes and not compared here: size 4096 with 1000 bytes read still gives ok,
    // and SharedListStore reads again on such a mismatch.
    read.size = st.st_size;
    read.bytes.reserve(static_cast<qsizetype>(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            read.bytes.append(buffer, static_cast<qsizetype>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            read.error = qt_error_string(errno);
            read.bytes.clear();
            ::close(fd);
            return read;
        }
        break;
    }
    ::close(fd);
    read.ok = true;
    return read;
}
#endif

} // namespace

PlainFile::Kind PlainFile::kind_of(const QString& path, Platform platform) {
#ifdef Q_OS_UNIX
    if (platform != Platform::Windows) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return errno == ENOENT || errno == ENOTDIR ? Kind::Missing : Kind::Other;
        return S_ISREG(st.st_mode) ? Kind::Regular : Kind::Other;
    }
#endif
    (void)platform;
    return kind_by_info(path);
}

PlainFile::Read PlainFile::read(const QString& path, Platform platform) {
#ifdef Q_OS_UNIX
    if (platform != Platform::Windows)
        return read_no_follow(path);
#endif
    (void)platform;
    return read_by_info(path);
}

bool PlainFile::write_new_private(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    // NewOnly creates exclusively, which never follows a link put at the name.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                   QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    // A short write or failed flush removes the new file, so no partial one stays. The error text
    // is taken before close(), which resets it.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        if (error)
            *error = file.errorString();
        file.close();
        file.remove();
        return false;
    }
    return true;
}

} // namespace orvalis
