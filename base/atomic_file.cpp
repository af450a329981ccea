/*
 * Writes a byte array to a path through QSaveFile, then syncs the containing folder. Each step of
 * the write clears errno beforehand and, on failure, passes its reason and the saved errno to one
 * local helper. The folder sync comes last and its result is ignored, because the new content is
 * already in place by then.
 */
#include "base/atomic_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace orvalis {

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error,
                       FileFailure* failure) {
    // A cause of 0 becomes Other: file_failure_of(0) gives None, which would report a failed write
    // as no failure.
    auto fail = [error, failure](const QString& reason, int cause) {
        if (error)
            *error = reason;
        if (failure)
            *failure = cause != 0 ? file_failure_of(cause) : FileFailure::Other;
        return false;
    };
    if (failure)
        *failure = FileFailure::None;
    const QString folder = QFileInfo(path).absolutePath();
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered: Qt 6.4 buffers a QSaveFile and can take a short write (full disk, size
    // limit) for success, then commit a truncated file.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        // Saved at once, since the calls below may change errno.
        const int cause = errno;
        // A missing folder counts as ENOENT whatever errno held, so the caller gets FolderGone.
        return fail(file.errorString(), !QFileInfo(folder).isDir() ? ENOENT : cause);
    }
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int cause = errno;
        const QString reason =
            cause != 0 ? qt_error_string(cause)
            : file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("Écriture incomplète de %1").arg(QDir::toNativeSeparators(path));
        file.cancelWriting();
        return fail(reason, cause);
    }
    errno = 0;
    if (!file.commit()) {
        const int cause = errno;
        return fail(file.errorString(), cause);
    }
    // The rename is in the folder's entries, which the file's own sync does not reach.
    sync_folder(folder);
    return true;
}

bool AtomicFile::sync_folder(const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Evaluated before the close, which may overwrite errno.
    const bool synced = ::fsync(fd) == 0 || errno == EINVAL || errno == EROFS;
    ::close(fd);
    return synced;
#else
    return QFileInfo(folder).isDir();
#endif
}

} // namespace orvalis
