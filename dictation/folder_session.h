#pragma once

#include "dictation/dictation_file.h"
#include "dictation/folder_listing.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

#include <vector>

namespace orvalis {

class AppSettings;

// The opened folder and its list file: opening (listing, reading the list file or listing
// the audio files), saving, the backup of a list file that could not be read, and the
// recent folders. Reading and writing the list file happen here only, so a later merge with
// what another program wrote, or a lock around the write, has one place to go. Failures go
// out as values; the window makes the texts.
class FolderSession : public QObject {
    Q_OBJECT

public:
    struct Opened {
        bool listed = false;         // false: the folder could not be listed, nothing changed
        QString folder;              // clean absolute path
        bool recent_saved = true;    // the settings file took the new recent folder
        qsizetype unnamed_audio = 0; // audio files left out for a name that is not text,
                                     // counted when the files were listed, not read
    };

    enum class SaveOutcome { NothingOpen, Saved, BackupFailed, WriteFailed };
    struct Saved {
        SaveOutcome outcome = SaveOutcome::NothingOpen;
        QString error;  // why, for BackupFailed and WriteFailed
        QString backup; // where the unreadable list was kept, when it was
    };

    explicit FolderSession(AppSettings& settings, QObject* parent = nullptr);

    QString folder() const { return _folder; }
    // Empty while no folder is open.
    QString list_path() const { return _list_path; }
    // Set while the open folder's list file could not be read: the next save first keeps that
    // file beside it, so nothing it held is lost.
    bool list_unreadable() const { return _list_unreadable; }

    Opened open(const QString& folder);
    // Reads the open folder's list file; on failure the folder's audio files stand in.
    void read_list();
    Saved save(const DictationList& files);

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

private:
    DictationList audio_records(const std::vector<FolderEntry>& entries) const;
    QString author() const;
    std::shared_ptr<DictationFile> make_record(const QString& path, const QString& author) const;

    AppSettings& _settings;
    QString _folder;
    QString _list_path;
    bool _list_unreadable = false;
    RecorderReader _recorder_reader;
};

} // namespace orvalis
