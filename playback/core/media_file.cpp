#include "playback/core/media_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvalis {

namespace {

#ifndef _WIN32
// The kernel's and the devices' files (/proc/self/mem, /sys/…) pass for regular files, and
// reading them can hang, fail at random or read another process's memory: no dictation is
// there, whatever a list or a link says.
bool system_file(const QString& path) {
    const auto under = [](const QString& p) {
        for (const char* root : {"/proc", "/sys", "/dev"}) {
            const QLatin1String prefix(root);
            if (p == prefix || (p.startsWith(prefix) && p.at(prefix.size()) == QLatin1Char('/')))
                return true;
        }
        return false;
    };
    const QFileInfo info(path);
    if (under(QDir::cleanPath(info.absoluteFilePath())))
        return true;
    const QString canonical = info.canonicalFilePath();
    return !canonical.isEmpty() && under(canonical);
}
#endif

} // namespace

bool MediaFile::is_regular(const QString& path) {
#ifdef _WIN32
    struct _stat64 info {};
    if (_wstat64(reinterpret_cast<const wchar_t*>(path.utf16()), &info) != 0)
        return false;
    return (info.st_mode & S_IFMT) == S_IFREG;
#else
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISREG(info.st_mode) && !system_file(path);
#endif
}

int MediaFile::open_descriptor(const QString& path) {
#ifdef _WIN32
    // No pipes or devices have names in a folder there; the look before is enough.
    if (!is_regular(path))
        return -1;
    return _wopen(reinterpret_cast<const wchar_t*>(path.utf16()), O_RDONLY | O_BINARY);
#else
    if (system_file(path))
        return -1;
    // Without O_NONBLOCK, opening a named pipe waits for a writer forever.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
#endif
}

bool MediaFile::open(QFile& file, const QString& path) {
    const int fd = open_descriptor(path);
    if (fd < 0)
        return false;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
#ifdef _WIN32
        _close(fd);
#else
        ::close(fd);
#endif
        return false;
    }
    return true;
}

std::optional<QByteArray> MediaFile::read_start(const QString& path, int size) {
    QFile file;
    if (!open(file, path))
        return std::nullopt;
    return file.read(size);
}

} // namespace orvalis
