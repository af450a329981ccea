#pragma once

#include "dictation/core/dictation_file.h"
#include "dictation/core/folder_listing.h"
#include "dictation/core/list_job_queue.h"
#include "dictation/core/shared_list_store.h"
#include "settings/recent_folders.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace orvalis {

class AppSettings;
class DictationListModel;

// The opened folder and its list file: opening (listing, reading the list file or listing
// the audio files), saving, the live view of changes other windows save into the list file,
// new records, and the recent folders (RecentFolders). Reading and writing go through the
// shared list store, which merges what others wrote and keeps a copy of a file it cannot
// read; the jobs on the list thread go through ListJobQueue, and their results are merged
// here into the window's list. Failures go out as values; the window makes the texts.
class FolderSession : public QObject {
    Q_OBJECT

public:
    struct Opened {
        bool listed = false;         // false: the folder could not be listed, nothing changed
        QString folder;              // clean absolute path
        bool recent_saved = true;    // the settings file took the new recent folder
        qsizetype unnamed_audio = 0; // audio files left out for a name that is not text,
                                     // counted when the files were listed, not read
        // Entries of the list file this version cannot read: kept, hidden, and written back
        // unchanged (worth telling once).
        qsizetype unread_entries = 0;
    };

    enum class SaveOutcome { NothingOpen, Saved, Failed };
    struct Saved {
        SaveOutcome outcome = SaveOutcome::NothingOpen;
        QString error; // why nothing was written, for Failed
        // What kind of fault it was, when the folder refused the write.
        FileFailure failure = FileFailure::None;
        QString backup; // where the unreadable list was kept, when it was
        // The save made: the asks one save answers all get the same number.
        quint64 run = 0;
    };

    // What a pick's look found at the picked file's path.
    enum class PickedFile { Missing, Regular, Other };

    // How a claim of a dictation went (claim_later).
    enum class ClaimOutcome {
        NothingOpen, // no folder open: nothing to claim in
        Claimed,     // the list file names the taker; the window's record shows it taken
        Held,        // another holds it: `holder`, `holder_seen_ms`; the record shows theirs
        Gone,        // the list file no longer lists it
        Failed       // nothing written: `error` says why (the record is unchanged)
    };
    struct Claimed {
        ClaimOutcome outcome = ClaimOutcome::NothingOpen;
        QString holder;
        // When this computer first saw the holder's claim, ms since 1970 UTC.
        std::optional<qint64> holder_seen_ms;
        QString error;
        FileFailure failure = FileFailure::None; // for Failed, as Saved tells it
    };

    // How often the open folder's list file is looked at for changes saved elsewhere.
    static constexpr int CHECK_INTERVAL_MS = 3000;

    explicit FolderSession(AppSettings& settings, QObject* parent = nullptr);
    ~FolderSession() override;

    QString folder() const { return _folder; }
    // Empty while no folder is open.
    QString list_path() const { return _list_path; }
    // Set while the open folder's list file could not be read: the next save first keeps that
    // file beside it, so nothing it held is lost.
    bool list_unreadable() const { return _list_unreadable; }
    // Entries of the list kept, hidden, while their audio file is missing.
    qsizetype missing_count() const;

    Opened open(const QString& folder);
    // Reads the open folder's list file; on failure the folder's audio files stand in.
    void read_list();
    // Merges into the file what others saved since it was last read or written, under the
    // lock beside it, and writes the result. `files` is the window's list: its records get
    // the merged values, and list_merged tells when others' changes came in. Runs on the
    // list thread after every job given before, and waits for it: a save that has not
    // ended after the lock's wait and SAVE_SLACK_MS more counts as failed.
    Saved save(const DictationList& files);
    // The same save of the window's list (the list source) without waiting: it is given to
    // the list thread once the results of the jobs given before are in the window's list,
    // so that it starts from them, and `then` runs on the GUI thread once its merged values
    // are in. A save asked while another waits or runs is made once after it, with the list
    // as it is then, for every ask made meanwhile.
    void save_later(std::function<void(const Saved&)> then);
    // How long save() waits beyond the lock's wait.
    static constexpr int SAVE_SLACK_MS = 10000;

    // The window's list: the records read or listed go into it, the looks and saves start
    // from it, and what others saved reaches its records through it, which tells its views.
    void set_list(DictationListModel* list) { _list = list; }
    // Looks at the list file now, as the check timer does every CHECK_INTERVAL_MS while a
    // folder is open: a change saved elsewhere is merged into the window's list (its unsaved
    // changes kept) and told by list_merged, then updated_elsewhere. True on such a change.
    bool check_now();
    // The same look on the list thread, as the check timer makes it: the window does not
    // wait for the share, and the result comes back as list_merged and updated_elsewhere.
    void check_later();
    // The look a pick makes before it takes a dictation: what is at `path` and the list file
    // are read (and merged) on the list thread, so that a share that does not answer never
    // holds the window; then `then` runs on the GUI thread with the merged values in the
    // window's list. Never when another folder is opened meanwhile.
    // `playable` tells, on the list thread, whether a file that exists is one the player may
    // open (Regular) or not (Other).
    using FileCheck = std::function<bool(const QString& path)>;
    void look_then(const QString& path, FileCheck playable, std::function<void(PickedFile)> then);
    // A pick as a claim decided under the lock, on the list thread in order with the other
    // jobs (SharedListStore::claim): the record of `path` in the window's list, not yet
    // marked taken, is taken for `taker` only if nobody else holds it in the file (or anyway, by
    // `mode`). Its merged values reach the window's list, then `then` runs on the GUI thread;
    // not when another folder is opened meanwhile. Without an open folder `then` runs at
    // once with NothingOpen.
    void claim_later(const QString& path, const QString& taker, SharedListStore::ClaimMode mode,
                     std::function<void(const Claimed&)> then);
    // Takes the results of the list thread's jobs as they end, for at most `wait_ms`; true
    // when none is left (the close takes a save that ends at once).
    bool settle(qint64 wait_ms) { return _take_jobs_done(wait_ms); }
    // Jobs of the list thread given and not ended (a test or a benchmark waits for them).
    int jobs_pending() const;
    // The lock's stale and wait times for the stores of the folders opened from now on.
    void set_lock_times(int stale_ms, int wait_ms);

    // A new record for an audio file, with the author of the settings, then what the
    // recorder reader finds in the file.
    std::shared_ptr<DictationFile> new_record(const QString& path) const;
    // Fills a new record from its file's own data (a recorder's header) when there is any;
    // it sees the record with the settings' author already set. List files never go through it.
    using RecorderReader = std::function<void(DictationFile& file)>;
    void set_recorder_reader(RecorderReader reader) { _recorder_reader = std::move(reader); }

    QStringList recent_folders() const;
    // False when the settings file could not be written.
    bool clear_recent();

signals:
    void folder_unreadable(const QString& folder, const QString& error);
    // The folder's entries, for the tree; before its records.
    void folder_listed(const QString& folder, const std::vector<orvalis::FolderEntry>& entries);
    void files_loaded(const orvalis::DictationList& files);
    // The list file could not be read; `backup_path` is where the next save keeps it.
    void load_failed(const QString& list_path, const QString& error, const QString& backup_path);
    // The list's name holds a link, a folder or a device: it is neither read nor written, and
    // the folder's audio files stand in. `message` says so.
    void list_refused(const QString& list_path, const QString& message);
    // A save or a look brought in changes saved elsewhere into the window's list: `changed`
    // are the paths of its records whose values changed; records may also have come or gone.
    void list_merged(const QStringList& changed);
    // After list_merged, when the change was found by a look rather than by a save.
    void updated_elsewhere();

private:
    using Kind = ListJobQueue::Kind;
    using Changes = ListJobQueue::Changes;

    // read_list(), knowing with `listed` the names just listed in the folder.
    void _load_list(const QSet<QString>* listed);
    DictationList _audio_records(const std::vector<FolderEntry>& entries) const;
    QString _author() const;
    std::shared_ptr<DictationFile> _make_record(const QString& path, const QString& author) const;
    // Tells list_merged when `merged` is not the window's list `mine` was (`before` holds its
    // values then); false when they are the same.
    bool _tell_merged(const DictationList& mine, const DictationList& before,
                      const DictationList& merged);
    // Copies of the window's list, or `own` without one.
    DictationList _list_or(const DictationList& own) const;
    static QStringList _paths_of(const DictationList& files);
    // Gives records of the window's list the values given, through the list when there is
    // one.
    void _give_values(
        const std::vector<std::pair<std::shared_ptr<DictationFile>, DictationFile>>& values);
    // ListMerge::adopt through _give_values: `mine`'s records that the merged list holds
    // take its values; the merged list made of them and the new ones.
    DictationList _adopt(const DictationList& mine, const DictationList& merged);
    // The records read or listed, into the window's list, then told.
    void _take_loaded(const DictationList& files);

    // A look on the list thread; `then`, when given, makes it a pick's look and runs after
    // its result is taken, with what is at `path`.
    void _post_look(const QString& path, FileCheck playable, std::function<void(PickedFile)> then);
    static PickedFile _picked_file(const QString& path, const FileCheck& playable);
    // A save of `own` on the list thread; `then` runs once its result is taken.
    // `copies`: `own` is a snapshot of the list model's, which nothing changes.
    void _post_save(const DictationList& own, std::function<void(const Saved&)> then,
                    bool copies = false);
    // Gives the saves asked to the list thread once no job's result is still to be taken.
    void _start_waiting_save();
    // Waits for the list thread's jobs and takes their results before a look or a save made
    // here: a job's look has moved the store on to what is on disk, so until its result is
    // in the records, a look here would find nothing new and a save would undo what it
    // found.
    // False when they have not all ended after `wait_ms`.
    bool _take_jobs_done(qint64 wait_ms);
    // What a job found merged into the window's list; `looked` when a look found it.
    void _take_result(const Changes& found, bool looked);

    AppSettings& _settings;
    RecentFolders _recent;
    QString _folder;
    QString _list_path;
    bool _list_unreadable = false;
    RecorderReader _recorder_reader;
    ListJobQueue* _jobs = nullptr;
    // Saves asked and not given yet: one save is made for all of them.
    std::vector<std::function<void(const Saved&)>> _save_waiting;
    quint64 _save_runs = 0;
    qsizetype _missing = 0; // as the store counted them when last told
    qsizetype _unread = 0;  // entries the last read of the list could not take
    DictationListModel* _list = nullptr;
    QTimer* _check_timer = nullptr;
    int _lock_stale_ms;
    int _lock_wait_ms;
};

} // namespace orvalis
