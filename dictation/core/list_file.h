#pragma once

#include "base/platform.h"
#include "dictation/core/dictation_file.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

namespace orvalis {

// The folder's list file: a JSON array of entries, one per record of the dictation list.
class ListFile {
public:
    static QString NAME() { return QStringLiteral(".orvalis.json"); }

    struct ReadResult {
        bool ok = false;
        QString error;         // why the file could not be read, when !ok
        DictationList files;   // the kept records whose file is there, in file order
        DictationList missing; // the kept records whose file is missing now, in file order
        // The entries this version cannot read (another status, a newer version's or a hand
        // edit), each as its bytes in the file: kept aside and written back unchanged.
        std::vector<QByteArray> unread;
        bool cut = false; // the text ends before the list does (a read caught mid-write)
    };

    // An unread entry larger than this is not kept: a hostile list must not grow every save.
    static constexpr qsizetype MAX_UNREAD_BYTES = 1024 * 1024;

    // The file's bytes: UTF-8, indentation of 2, "[]" for no entries, the platform's line
    // ends and no line end after the closing bracket.
    // `unread` (entries kept as their bytes) go after the records, unchanged.
    static QByteArray encode(const DictationList& files, Platform platform = HOST_PLATFORM,
                             const std::vector<QByteArray>& unread = {});

    // Reads and parses text; a top-level value other than an array is unreadable.
    // Unreadable entries (an entry naming "path" twice among them) are kept in `unread`.
    // An entry naming a file of `folder` under another path of that folder (a link, a bind
    // mount, a share mounted elsewhere on another computer) is that file's entry, and so is
    // one whose path is no file here while a file of its name is in `folder` (the folder was
    // moved or renamed); an entry whose file is missing goes to `missing`, kept whole. One
    // file gives one record: of two entries of it, the later counted change is kept (else the
    // one under this folder's own path, else the first); the other is dropped when it surely
    // names the same file, or else kept in `missing` under its own path. `listed`, when given,
    // holds names that were just listed in `folder` and exist: an entry there is then known
    // to exist without asking the file system, which with many thousand files in one folder
    // is most of the reading time.
    static ReadResult decode(const QByteArray& text, const QString& folder,
                             const QSet<QString>* listed = nullptr);
    // The first half of decode: the readable entries in file order, before any look at the
    // folder; no value and the reason when the text is unreadable.
    // Unreadable entries go to `unread` as their bytes, when given. The error of a text that
    // does not parse says where (line and column); `cut` tells a text that ends too soon.
    static std::optional<DictationList> parse_entries(const QByteArray& text, QString* error,
                                                      std::vector<QByteArray>* unread = nullptr,
                                                      bool* cut = nullptr);
    static ReadResult read(const QString& file_path, const QString& folder);

    // Replaces the file atomically: a failed write leaves the previous file whole.
    static bool write(const QString& file_path, const DictationList& files, QString* error,
                      Platform platform = HOST_PLATFORM);

    // The free name beside a file that could not be read, where keep_backup copies it.
    static QString backup_path(const QString& file_path);
    // Copies a file that could not be read to a free name beside it, so that a save does not
    // destroy what it held. Returns the copy's path, or an empty text and the reason.
    static QString keep_backup(const QString& file_path, QString* error);
};

} // namespace orvalis
