#pragma once

#include "base/file_failure.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "dictation/core/plain_file.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace orvalis {

// A folder's list file as several windows, on one or several hosts, share it. The store
// remembers the list as this window last read or wrote it (the base) and the file's
// signature then; a save merges into the file what others wrote since, under the lock
// file, and a check brings their changes into this window's list without writing. Entries
// whose audio file is missing are kept aside, hidden from the window's list, and written
// back unchanged; they come back when their file does.
class SharedListStore {
public:
    // What a look at the file shows, enough to tell that someone else rewrote it.
    struct Signature {
        bool exists = false;
        qint64 size = -1;
        QDateTime modified;
        // The file's bytes themselves: comparing them costs less than hashing them at every
        // look, and they are in memory already. Empty when there is no file.
        QByteArray bytes;

        bool operator==(const Signature& other) const {
            return exists == other.exists && size == other.size && modified == other.modified &&
                   bytes == other.bytes;
        }
        bool operator!=(const Signature& other) const { return !(*this == other); }
    };

    struct SaveResult {
        bool ok = false;
        QString error; // why nothing was written, when !ok
        // The kind of fault, when the folder refused the lock or the list (a full disk, a
        // folder gone, a read-only mount, no right); None for a busy lock or a list that
        // does not read.
        FileFailure failure = FileFailure::None;
        bool merged = false;      // the file held changes made elsewhere, merged in
        QString backup;           // where an unreadable file found on disk was copied, if any
        bool not_regular = false; // the list's name holds a link, a folder or a device
        DictationList files;      // the list now in the file: mine's records, then the disk's
    };

    // A pick decided under the lock (claim()).
    enum class ClaimMode {
        IfFree,    // taken only when nobody else holds it
        EvenIfHeld // the typist chose to take it from whoever holds it
    };
    struct Claim {
        enum class Outcome {
            Claimed, // the file now names the taker; `saved.files` holds it taken
            Held,    // another holds it: nothing written; `holder` and `holder_seen_ms` say
                     // who and since when, and `saved.files` holds the file's view of it
            Gone,    // the file no longer lists the dictation: nothing written
            Failed   // nothing written: `saved.error` says why
        };
        Outcome outcome = Outcome::Failed;
        QString holder;
        // When this computer first saw the holder's claim, in ms since 1970 UTC: "depuis
        // {hh:mm}" in this computer's time, not the holder's clock.
        std::optional<qint64> holder_seen_ms;
        // As a save of that one entry gives it (ok only when Claimed); for Held, `files` is the
        // window's list with the file's values (merged true) and ok false.
        SaveResult saved;
    };

    struct CheckResult {
        bool ok = true; // false: the file changed but cannot be read (error says why)
        QString error;
        bool changed = false; // the file changed elsewhere and `files` holds the merged list
        DictationList files;
    };

    // How a read went, for the figures of a soak run.
    struct Counts {
        long rereads = 0;   // reads taken again: short, or not parsing
        long recommits = 0; // merges done again as the file changed before the write
    };

    // How often, and how long apart, a read that is short or does not parse is taken again
    // before the file counts as unreadable.
    static constexpr int READ_TRIES = 12;
    static constexpr int REREAD_PAUSE_MS = 100;
    static constexpr qsizetype REPARSE_MAX_BYTES = 32 * 1024 * 1024;
    // A file read whole this long ago is never replaced by this window's list alone when it
    // no longer reads: it was most likely caught mid-change.
    static constexpr int TRUSTED_MS = 60000;

    // `folder` is where entries whose audio file moved are looked for (ListFile::decode).
    SharedListStore(const QString& list_path, const QString& folder);

    QString list_path() const { return _list_path; }

    // Reads the file and takes it as the base. An unreadable file leaves an empty base,
    // and the next save keeps a copy of it.
    // `listed` as for ListFile::decode.
    ListFile::ReadResult load(const QSet<QString>* listed = nullptr);
    // A list that no file holds yet (a scanned folder), or that stands in for a file load()
    // could not read, is the base: a list someone else saves meanwhile then merges with it
    // like any other. An unreadable file stays known as such (the next save copies it).
    void start_without_file(const DictationList& files);

    // Under the lock: reads the file, merges when it is no longer the base, checks just
    // before the write that the file still holds what the merge started from (merging
    // again if not), writes the list atomically and takes it as the new base. On success
    // the returned records that `mine` holds are mine's own objects, given the merged
    // values; on failure `mine` and the file are unchanged. An unreadable file is copied
    // aside first (result.backup), unless it read whole a moment ago.
    SaveResult save(const DictationList& mine);

    // Takes `file` (a record of `mine`, as the window holds it: call this before marking it
    // taken) for `taker` in the file itself: under the lock, reads the file, refuses when the
    // file shows it "En cours" taken by someone other than `taker` (unless `mode` says to
    // take it anyway), else marks it taken (DictationFile::take) and writes that one entry,
    // the others as the base holds them. Two windows claiming one dictation at once: the
    // second finds the first's claim and is told Held.
    Claim claim(const DictationList& mine, const std::shared_ptr<DictationFile>& file,
                const QString& taker, ClaimMode mode = ClaimMode::IfFree);

    // Looks at the file: when it changed since the base, merges the disk version into
    // `mine` (base: the old disk version), takes the new version as the base and returns
    // the merged list; nothing is written. `mine`'s records are updated as by save(). An
    // entry kept aside whose file is back comes back into the list.
    CheckResult check(const DictationList& mine);

    const DictationList& base() const { return _base; }
    Signature signature() const { return _signature; }
    // How many entries are kept aside while their audio file is missing.
    qsizetype missing_count() const { return static_cast<qsizetype>(_missing.size()); }
    // How many entries of the file this version cannot read: kept as they are and written
    // back unchanged at every save.
    qsizetype unread_count() const { return static_cast<qsizetype>(_unread.size()); }
    Counts counts() const { return _counts; }

    // How long a lock may stand before it is broken, and how long a save waits for it.
    void set_lock_times(int stale_ms, int wait_ms);
    // The steady clock that times a colleague's lock from its first sight, and the trust
    // in a recent read; tests give theirs.
    void set_steady_clock(ListLock::Clock clock) { _steady_clock = std::move(clock); }
    // How the file's bytes are read; tests give a reader that stands in for a share.
    using Reader = std::function<PlainFile::Read(const QString& path)>;
    void set_reader(Reader reader) { _reader = std::move(reader); }
    // Called while the lock is held, right after a successful write (ordering saves
    // across processes in a soak run).
    void set_written_hook(std::function<void()> hook) { _written_hook = std::move(hook); }
    // Called while the lock is held, after the merge and before the check that precedes
    // the write (a test stalls the saver there).
    void set_before_commit_hook(std::function<void()> hook) {
        _before_commit_hook = std::move(hook);
    }

    // The signature of a file now; its bytes when `bytes` is given. False when it exists
    // but cannot be read (error says why).
    // `not_regular` tells a link, a folder or a device found at the path, which is not read.
    static bool look(const QString& path, Signature* signature, QByteArray* bytes, QString* error,
                     bool* not_regular = nullptr);

    // A save killed part-way leaves its temporary file beside the list (the list's name and
    // six letters or digits); one older than this is nobody's save any more.
    static constexpr int STALE_TEMPORARY_MS = 5 * 60 * 1000;
    // Removes such leftovers of the list at `list_path`: regular files of that name pattern
    // only, last changed STALE_TEMPORARY_MS ago or more. Returns how many went.
    static int remove_stale_temporaries(const QString& list_path);

    // What the user is told of a list file that is a link, a folder or a device.
    static QString NOT_REGULAR();
    // The list's name holds something that is not a regular file: it is never read nor
    // written, and the window works on the folder's files alone.
    bool not_regular() const { return _not_regular; }

private:
    // The file as read, taken again when short or not parsing.
    struct Disk {
        bool ok = false;     // read whole, or absent
        bool same = false;   // the bytes of the base: not parsed again
        bool unread = false; // the file is there but its bytes could not be read
        bool not_regular = false;
        QString error;
        Signature signature;         // exists false when absent
        ListFile::ReadResult parsed; // ok when it parsed
    };
    // `skip_same`: bytes equal to the base's are not parsed again.
    Disk _read_disk(const QSet<QString>* listed, bool skip_same);
    PlainFile::Read _read_bytes() const;
    qint64 _steady_now() const;
    // Mine and the entries kept aside, as one list.
    DictationList _with_missing(const DictationList& mine) const;
    // Splits a merged list into what the window shows and what stays aside.
    DictationList _split_missing(const DictationList& mine, DictationList merged);
    void _take_base(DictationList files, const Signature& signature, bool unreadable);
    // Under the lock, given the merged list about to be written and the file's entries as
    // read (the base when unchanged): false refuses the write. With `only`, just those
    // records of `mine` are written, the other entries as the base holds them.
    using Decide = std::function<bool(DictationList& merged, const DictationList& theirs)>;
    SaveResult _save_list(const DictationList& mine, const DictationList* only,
                          const Decide& decide = {});
    // The base with the entries of `only` in the place of theirs (new ones after).
    DictationList _base_with(const DictationList& only) const;
    void _trust_now();
    void _know_files(const QSet<QString>* listed, const DictationList& shown);

    QString _list_path;
    QString _folder;
    DictationList _base; // the window's entries and those kept aside
    DictationList _missing;
    std::vector<QByteArray> _unread; // entries that do not read, as the file holds them
    // Names in the folder of files known to be there (listed at opening, or found since):
    // a later read takes them as there without asking the file system for each one.
    QSet<QString> _known;
    Signature _signature;
    bool _unreadable = false; // the signature is of a file that could not be read
    bool _not_regular = false;
    std::optional<qint64> _read_whole_at; // when the file last read whole or was written
    int _stale_ms = ListLock::STALE_MS;
    int _wait_ms = ListLock::WAIT_MS;
    Reader _reader;
    std::function<void()> _written_hook;
    std::function<void()> _before_commit_hook;
    ListLock::Clock _steady_clock;
    ListLock::Sighting _lock_sighting; // another's lock as last seen, and since when
    Counts _counts;
};

} // namespace orvalis
