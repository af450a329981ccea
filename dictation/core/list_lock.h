#pragma once

#include "base/file_failure.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace orvalis {

// The lock file beside a list file, held while one window reads, merges and writes the
// list, so that windows on one shared folder save one after the other. It is made
// exclusively and never through a link. A lock of someone else is judged by what this
// computer sees, not by file times that another computer's clock wrote: it is stale when
// it has not changed for the stale time measured here from the first sight of it, or at
// once when its holder is a process of this host that is gone. A lock that is a folder or
// that cannot be read is judged the same way, by what can be seen of it.
class ListLock {
public:
    static constexpr int STALE_MS = 10000;
    static constexpr int WAIT_MS = 3000;

    // Milliseconds of a steady clock of this computer; tests give their own.
    using Clock = std::function<qint64()>;
    static qint64 steady_ms();

    // What was last seen of another's lock, and since when unchanged; kept by the owner of
    // the list across saves and looks, so the stale time runs from the first sight.
    struct Sighting {
        QByteArray seen; // empty: none seen yet
        qint64 since_ms = 0;
    };

    ListLock(const QString& list_path, int stale_ms = STALE_MS, Sighting* sighting = nullptr,
             Clock clock = {});
    ~ListLock();
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

    static QString path_for(const QString& list_path) {
        return list_path + QStringLiteral(".lock");
    }

    // Takes the lock, trying again for at most wait_ms; 0 tries once. On failure the
    // reason is in error().
    bool lock(int wait_ms = WAIT_MS);
    // Removes the lock file, unless someone broke it and holds it now.
    void unlock();
    // The lock file still holds this lock: nobody broke it meanwhile.
    bool still_held() const;
    QString error() const { return _error; }
    // What kind of fault kept the lock from being made, when it was not another's lock.
    FileFailure failure() const { return _failure; }

    // Notes what the lock file shows now into `sighting`, as a look at the list does, so a
    // later save can tell how long a lock has stood unchanged.
    static void watch(const QString& list_path, Sighting& sighting, const Clock& clock = {});

private:
    enum class Attempt { Taken, Busy, Broken, Refused };
    Attempt _try_once();
    qint64 _now() const;

    QString _path;
    int _stale_ms;
    Sighting _own_sighting;
    Sighting* _sighting;
    Clock _clock;
    QByteArray _content; // what this lock wrote into the file
    bool _locked = false;
    QString _error;
    QString _holder;          // the host named in another's lock, when it could be read
    bool _unreadable = false; // the other's lock is not a regular file, or cannot be read
    QString _refusal;         // why the lock cannot be had at all (creation refused)
    FileFailure _failure = FileFailure::None;
};

} // namespace orvalis
