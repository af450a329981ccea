/*
 * Guards a list by a lock file that one process at a time can create. lock() repeats _try_once()
 * until the file is created, creation is refused or the wait is over. When the file exists
 * already, the attempt looks at it and removes it if its process on this host is gone or if its
 * look has stayed the same for _stale_ms; the creation is then tried again. The Sighting holds the
 * last look and when it was first seen, and watch() can start that count before lock() is called.
 * unlock() removes the file only while it still holds this object's bytes.
 */
#include "dictation/core/list_lock.h"

#include "dictation/core/plain_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QThread>

#include <algorithm>
#include <chrono>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvalis {

namespace {

// What can be seen of the thing at a lock's path without following a link or opening
// anything but a regular file: its kind, identity, size and time, and a regular file's
// bytes. Empty when nothing is there.
struct Look {
    bool exists = false;
    bool regular = false;
    bool readable = false;
    // Compared for equality only, so the clocks of the computers sharing the folder need not
    // agree.
    QByteArray key;
    QByteArray bytes;
};

Look look_at(const QString& path) {
    Look look;
    const PlainFile::Read read = PlainFile::read(path);
    // Missing without ok is no proof of absence, so the look goes on and the path counts as taken.
    if (read.kind == PlainFile::Kind::Missing && read.ok)
        return look;
    look.exists = true;
    look.regular = read.kind == PlainFile::Kind::Regular;
    look.readable = look.regular && read.ok;
    look.bytes = read.bytes;
#ifdef Q_OS_UNIX
    struct stat st {};
    // lstat describes a link itself, not its target. The thing may also vanish between the read
    // above and this call, which ENOENT turns into an empty look.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0) {
        look.key = QByteArray::number(static_cast<qulonglong>(st.st_mode)) + ' ' +
                   QByteArray::number(static_cast<qulonglong>(st.st_ino)) + ' ' +
                   QByteArray::number(static_cast<qlonglong>(st.st_size)) + ' ' +
                   QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_sec)) + '.' +
                   QByteArray::number(static_cast<qlonglong>(st.st_mtim.tv_nsec)) + ' ' +
                   QByteArray::number(static_cast<qulonglong>(st.st_uid));
    } else if (errno == ENOENT) {
        return {};
    }
#else
    const QFileInfo info(path);
    look.key = QByteArray::number(info.lastModified().toMSecsSinceEpoch()) + ' ' +
               QByteArray::number(info.size()) + (info.isDir() ? " d" : " f");
#endif
    // With the bytes in the key, two locks of equal size and time still differ by the random
    // number in their content.
    look.key += '\n' + look.bytes;
    return look;
}

QByteArray host_name() {
    return QSysInfo::machineHostName().toUtf8();
}

// The holder's process id and host as the lock names them (QLockFile's layout: pid,
// application, host, machine id), so older windows read these locks as before.
struct Holder {
    qint64 pid = 0;
    QByteArray host;
    QByteArray machine;
};

Holder holder_of(const QByteArray& bytes) {
    const QList<QByteArray> lines = bytes.split('\n');
    Holder holder;
    holder.pid = lines.value(0).toLongLong();
    holder.host = lines.value(2);
    holder.machine = lines.value(3);
    return holder;
}

// A process of this host that is gone: its lock can be broken at once.
bool holder_gone(const Holder& holder) {
#ifdef Q_OS_UNIX
    // A process id means something on its own host only, and kill() would take zero or a negative
    // number for a process group.
    if (holder.pid <= 0 || holder.host.isEmpty() || holder.host != host_name())
        return false;
    // Tells apart two computers of the same name; a lock without a machine id is judged by host
    // name alone.
    if (!holder.machine.isEmpty() && holder.machine != QSysInfo::machineUniqueId())
        return false;
    // Signal 0 tests without sending anything. EPERM means the process lives under another user,
    // so ESRCH alone proves it gone; an id given to a new process looks alive, and the lock then
    // waits for _stale_ms.
    return ::kill(static_cast<pid_t>(holder.pid), 0) != 0 && errno == ESRCH;
#else
    (void)holder;
    // Here a lock is given up by elapsed time alone.
    return false;
#endif
}

// Something already gone counts as removed, since the path is free either way.
bool remove_thing(const QString& path, QString* reason) {
#ifdef Q_OS_UNIX
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) == 0 || errno == ENOENT)
        return true;
    // Systems differ in the error unlink gives for a folder. rmdir takes an empty one only, so a
    // folder with content stays and its error is reported.
    if (errno == EISDIR || errno == EPERM) {
        if (::rmdir(name.constData()) == 0 || errno == ENOENT)
            return true;
    }
    *reason = qt_error_string(errno);
    return false;
#else
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink() ? QDir().rmdir(path)
                                                                : QFile::remove(path))
        return true;
    *reason = QStringLiteral("accès refusé");
    // exists() follows links and is false for a dangling one, hence the second question.
    return !QFileInfo::exists(path) && !QFileInfo(path).isSymLink();
#endif
}

enum class Created { Yes, Exists, Refused, Failed };

// `reason` and `failure` are set for Refused and Failed only. Exists is no error: it sends the
// caller to look at the lock that is there.
Created create_exclusive(const QString& path, const QByteArray& content, QString* reason,
                         FileFailure* failure) {
#ifdef Q_OS_UNIX
    // O_EXCL makes the test and the creation one step: of two windows trying at once, one gets the
    // file and the other EEXIST, also when the path is a link.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        const int cause = errno;
        if (cause == EEXIST)
            return Created::Exists;
        *reason = qt_error_string(cause);
        *failure = file_failure_of(cause);
        return cause == EACCES || cause == EROFS || cause == EPERM ? Created::Refused
                                                                   : Created::Failed;
    }
    // A short write sets no errno, so an older value left there would be read as its cause.
    errno = 0;
    const ssize_t written = ::write(fd, content.constData(), static_cast<size_t>(content.size()));
    const int cause = errno;
    ::close(fd);
    if (written != content.size()) {
        ::unlink(QFile::encodeName(path).constData());
        // A short write without an error is a full disk too.
        *failure = cause != 0 ? file_failure_of(cause) : FileFailure::NoRoom;
        *reason = *failure == FileFailure::NoRoom ? QStringLiteral("plus de place sur le disque")
                                                  : qt_error_string(cause);
        return Created::Failed;
    }
    return Created::Yes;
#else
    QFile file(path);
    // NewOnly plays the part of O_EXCL; its failure does not say that the file exists, so that is
    // asked afterwards.
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        if (QFileInfo::exists(path) || QFileInfo(path).isSymLink())
            return Created::Exists;
        *reason = file.errorString();
        const bool refused = file.error() == QFileDevice::PermissionsError;
        *failure = refused                                              ? FileFailure::Denied
                   : !QFileInfo(QFileInfo(path).absolutePath()).isDir() ? FileFailure::FolderGone
                                                                        : FileFailure::Other;
        return refused ? Created::Refused : Created::Failed;
    }
    if (file.write(content) != content.size()) {
        file.close();
        file.remove();
        *failure = FileFailure::NoRoom;
        *reason = QStringLiteral("plus de place sur le disque");
        return Created::Failed;
    }
    return Created::Yes;
#endif
}

} // namespace

// A steady clock, so setting the system time neither ages a lock nor keeps it young. Only
// differences between two values mean anything.
qint64 ListLock::steady_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A `sighting` given is kept by pointer and must outlive the lock; without one, the object's own
// keeps the count across calls of lock().
ListLock::ListLock(const QString& list_path, int stale_ms, Sighting* sighting, Clock clock)
    : _path(path_for(list_path)), _stale_ms(stale_ms),
      _sighting(sighting ? sighting : &_own_sighting), _clock(std::move(clock)) {
    // Two locks of one process share the first four lines; the random number in the fifth lets
    // still_held() tell them apart.
    _content = QByteArray::number(QCoreApplication::applicationPid()) + '\n' +
               QCoreApplication::applicationName().toUtf8() + '\n' + host_name() + '\n' +
               QSysInfo::machineUniqueId() + '\n' +
               QByteArray::number(QRandomGenerator::global()->generate64(), 16) + '\n';
}

ListLock::~ListLock() {
    unlock();
}

qint64 ListLock::_now() const {
    return _clock ? _clock() : steady_ms();
}

// Must use the same clock as the lock that shares the sighting. With a stale time of 30000, a lock
// first seen here at 1000 and unchanged can be broken by an attempt at 31000, without a further
// wait.
void ListLock::watch(const QString& list_path, Sighting& sighting, const Clock& clock) {
    const Look look = look_at(path_for(list_path));
    if (!look.exists) {
        sighting = {};
        return;
    }
    if (look.key != sighting.seen) {
        sighting.seen = look.key;
        sighting.since_ms = clock ? clock() : steady_ms();
    }
}

ListLock::Attempt ListLock::_try_once() {
    QString reason;
    switch (create_exclusive(_path, _content, &reason, &_failure)) {
    case Created::Yes:
        return Attempt::Taken;
    case Created::Refused:
    case Created::Failed:
        _refusal = QStringLiteral("le verrou %1 ne peut pas être créé (%2).")
                       .arg(QDir::toNativeSeparators(_path), reason);
        return Attempt::Refused;
    case Created::Exists:
        break;
    }

    const Look look = look_at(_path);
    if (!look.exists)
        return Attempt::Broken; // gone meanwhile: try again at once
    _unreadable = !look.readable;
    const Holder holder = look.readable ? holder_of(look.bytes) : Holder{};
    _holder = QString::fromUtf8(holder.host);
    const qint64 at = _now();
    bool stale = look.readable && holder_gone(holder);
    // Any change restarts the count. With a stale time of 10000, a look first seen at 5000 is busy
    // at 14999 and stale at 15000.
    if (look.key != _sighting->seen) {
        _sighting->seen = look.key;
        _sighting->since_ms = at;
    } else if (at - _sighting->since_ms >= _stale_ms) {
        stale = true;
    }
    if (!stale)
        return Attempt::Busy;

    // Only what was judged: a lock taken anew meanwhile is another's and stands.
    if (look_at(_path).key != look.key)
        return Attempt::Broken;
    if (!remove_thing(_path, &reason)) {
        const QString shown = QDir::toNativeSeparators(_path);
        _refusal = QStringLiteral("le verrou %1 est abandonné mais ne peut pas être levé (%2) ; "
                                  "supprimez le fichier %1 si aucun poste n'enregistre.")
                       .arg(shown, reason);
        return Attempt::Refused;
    }
    *_sighting = {};
    // Removal does not give the lock: the next attempt must create the file, and another window
    // may be first.
    return Attempt::Broken;
}

bool ListLock::lock(int wait_ms) {
    _error.clear();
    _refusal.clear();
    _failure = FileFailure::None;
    // Calls are not counted: after two calls of lock(), one unlock() gives the lock up.
    if (_locked)
        return true;
    QElapsedTimer clock;
    clock.start();
    // A save holds the lock for a few milliseconds, so short pauses, spread at random, let
    // waiting windows in soon.
    for (int broken = 0;;) {
        const Attempt attempt = _try_once();
        if (attempt == Attempt::Taken) {
            _locked = true;
            return true;
        }
        if (attempt == Attempt::Refused) {
            _error = _refusal;
            return false;
        }
        // The first seven broken attempts retry at once; from the eighth on they pause and heed
        // the time limit, so a lock that keeps coming and going cannot spin this loop forever.
        if (attempt == Attempt::Broken && ++broken < 8)
            continue;
        // Checked after the attempt, so a wait of 0 still tries once.
        const qint64 left = wait_ms - clock.elapsed();
        if (left <= 0)
            break;
        // Between 5 and 24 ms, cut to the time left: with 3 ms left it sleeps 3, then tries a last
        // time.
        const auto pause = static_cast<unsigned long>(
            std::min<qint64>(left, QRandomGenerator::global()->bounded(5, 25)));
        QThread::msleep(pause);
    }

    const QString shown = QDir::toNativeSeparators(_path);
    if (_unreadable)
        _error = QStringLiteral("le verrou %1 ne peut pas être lu (ce n'est pas un fichier "
                                "ordinaire, ou il appartient à un autre utilisateur) ; il sera "
                                "levé après %2 s sans changement. S'il reste, supprimez le "
                                "fichier %1 si aucun poste n'enregistre.")
                     .arg(shown)
                     .arg(_stale_ms / 1000);
    else if (!_holder.isEmpty())
        _error = QStringLiteral("la liste est en cours d'enregistrement depuis le poste %1 "
                                "(verrou %2) ; réessayez dans un instant.")
                     .arg(_holder, shown);
    else
        _error = QStringLiteral("la liste est en cours d'enregistrement depuis un autre "
                                "poste (verrou %1) ; réessayez dans un instant.")
                     .arg(shown);
    return false;
}

// Asks the disk, not just the flag, because another computer may have judged this lock stale and
// replaced it. A failed read counts as not held.
bool ListLock::still_held() const {
    if (!_locked)
        return false;
    const PlainFile::Read read = PlainFile::read(_path);
    return read.ok && read.kind == PlainFile::Kind::Regular && read.bytes == _content;
}

void ListLock::unlock() {
    if (!_locked)
        return;
    // A lock broken meanwhile by someone who holds it now stays theirs.
    if (still_held()) {
        QString reason;
        remove_thing(_path, &reason);
    }
    // Cleared whatever became of the file, so a second call or the destructor does nothing more.
    _locked = false;
}

} // namespace orvalis
