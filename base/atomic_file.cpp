#include "base/atomic_file.h"

#include <QDir>
#include <QSaveFile>

#include <cerrno>

namespace orvalis {

bool AtomicFile::write(const QString& path, const QByteArray& bytes, QString* error) {
    auto fail = [error](const QString& reason) {
        if (error)
            *error = reason;
        return false;
    };
    QSaveFile file(path);
    file.setDirectWriteFallback(true);
    // Unbuffered: Qt 6.4 buffers a QSaveFile and can take a short write (full disk, size
    // limit) for success, then commit a truncated file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    errno = 0;
    if (file.write(bytes) != bytes.size()) {
        const int cause = errno;
        const QString reason =
            cause != 0 ? qt_error_string(cause)
            : file.error() != QFileDevice::NoError
                ? file.errorString()
                : QStringLiteral("Écriture incomplète de %1").arg(QDir::toNativeSeparators(path));
        file.cancelWriting();
        return fail(reason);
    }
    if (!file.commit())
        return fail(file.errorString());
    return true;
}

} // namespace orvalis
