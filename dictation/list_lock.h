#pragma once

#include <QLockFile>
#include <QString>

namespace orvalis {

// The lock file beside a list file, held while one window reads, merges and writes the
// list, so that windows on one shared folder save one after the other. QLockFile creates
// it exclusively and breaks a lock whose holder is gone (same host) or that is older than
// the stale time; a holder that is still alive is never broken on its own host.
class ListLock {
public:
    static constexpr int STALE_MS = 10000;
    static constexpr int WAIT_MS = 3000;

    explicit ListLock(const QString& list_path, int stale_ms = STALE_MS);
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    static QString path_for(const QString& list_path) {
        return list_path + QStringLiteral(".lock");
    }

    // Takes the lock, trying again for at most wait_ms; 0 tries once. On failure the
    // reason is in error().
    bool lock(int wait_ms = WAIT_MS);
    void unlock();
    bool is_locked() const { return _lock.isLocked(); }
    QString error() const { return _error; }

private:
    QString _path;
    QLockFile _lock;
    QString _error;
};

} // namespace orvalis
