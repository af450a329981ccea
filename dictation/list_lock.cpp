/*
 * Tries the lock file beside the list without blocking, sleeps briefly between tries until the
 * wait is spent, and turns the last failure into a French sentence for the user. When lock()
 * returns false, error() holds that sentence until the next lock() clears it.
 */
#include "dictation/list_lock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

#include <algorithm>

namespace orvalis {

ListLock::ListLock(const QString& list_path, int stale_ms)
    : _path(path_for(list_path)), _lock(_path) {
    _lock.setStaleLockTime(stale_ms);
}

bool ListLock::lock(int wait_ms) {
    _error.clear();
    QElapsedTimer clock;
    clock.start();
    // QLockFile's own wait doubles its pause from 100 ms; a save holds the lock for a few
    // milliseconds, so short pauses, spread at random, let waiting windows in sooner.
    for (;;) {
        if (_lock.tryLock(0))
            return true;
        // Only a lock held by someone else is worth waiting for; refused access or an unknown
        // error ends the loop at once.
        if (_lock.error() != QLockFile::LockFailedError)
            break;
        const qint64 left = wait_ms - clock.elapsed();
        if (left <= 0)
            break;
        // The pause is 5 to 24 ms, as bounded() leaves out its upper end, and is cut to the time
        // left: with 3 ms left it sleeps 3 ms, then tries one last time.
        const auto pause = static_cast<unsigned long>(
            std::min<qint64>(left, QRandomGenerator::global()->bounded(5, 25)));
        QThread::msleep(pause);
    }

    const QString shown = QDir::toNativeSeparators(_path);
    switch (_lock.error()) {
    case QLockFile::LockFailedError: {
        qint64 pid = 0;
        QString host;
        QString application;
        // The holder may be gone or its details unreadable by now; the message then names no host.
        if (_lock.getLockInfo(&pid, &host, &application) && !host.isEmpty())
            _error = QStringLiteral("la liste est en cours d'enregistrement depuis le poste %1 "
                                    "(verrou %2) ; réessayez dans un instant.")
                         .arg(host, shown);
        else
            _error = QStringLiteral("la liste est en cours d'enregistrement depuis un autre "
                                    "poste (verrou %1) ; réessayez dans un instant.")
                         .arg(shown);
        break;
    }
    case QLockFile::PermissionError:
        _error = QStringLiteral("le verrou %1 ne peut pas être créé : accès refusé.").arg(shown);
        break;
    default:
        _error = QStringLiteral("le verrou %1 ne peut pas être créé.").arg(shown);
        break;
    }
    return false;
}

void ListLock::unlock() {
    _lock.unlock();
}

} // namespace orvalis
