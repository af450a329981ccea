#pragma once

#include "base/json.h"
#include "dictation/core/dictation_status.h"
#include "dictation/core/iso_date_time.h"

#include <QMetaType>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace orvalis {

// One dictation: an audio file, its job details and its transcription status. A value:
// the list model holds the records of the opened folder, keyed by their path, and is the
// only one to change them; the list thread works on copies.
class DictationFile {
public:
    explicit DictationFile(const QString& path);

    QString path;
    // Numbers keep the JSON form they were read in (12 stays 12, 0.0 stays 0.0).
    Json job_number = 0;
    QString author;
    QString work_type = QStringLiteral("GENERAL");
    DictationStatus status = DictationStatus::TODO;
    IsoDateTime created;
    std::optional<IsoDateTime> completed;
    Json duration_s = 0.0;
    QString notes;
    // When this entry last changed on the computer that changed it, so that of two changes
    // made apart the later one wins; and who took it ("En cours"). Neither is written to
    // the list file while unset, so older readers see the entries they know.
    std::optional<IsoDateTime> changed;
    QString taken_by;
    // How many changes this entry's status has been through, as far as the computer that
    // changed it last knew: each change goes one above the highest it has seen, so a change
    // made after seeing another wins over it whatever the clocks say; the stamp only orders
    // changes that never saw each other. 0: never counted (an older window's entry), not
    // written.
    qint64 revision = 0;
    // When this computer first saw the entry taken by `taken_by` (ms since 1970 UTC), for
    // "depuis {hh:mm}" in this computer's time rather than the taker's. Kept in memory only;
    // not part of the entry's value.
    std::optional<qint64> taken_seen_ms;

    // A status chosen for the record: "Terminé" notes when (unless it was finished already),
    // any other status drops the completion time. A change of status notes when it was made
    // (ChangeClock); "À faire" forgets who had taken it.
    void set_status(DictationStatus new_status);
    // The entry was changed here now: stamped and counted.
    void touch();
    // Taken by `by` ("En cours"), as a pick does: the status alone, so a finished dictation
    // taken again keeps its completion time. Stamped only when something changes.
    void take(const QString& by);
    // "Terminé le {dd/mm/yyyy hh:mm}" for a finished record with a completion time; empty
    // otherwise.
    QString completed_text() const;
    // "Dictée prise par {who} depuis {hh:mm}" for a record "En cours" that names who took
    // it (the local time at which this computer first saw it taken, else that of its stamp);
    // empty otherwise.
    QString taken_text() const;

    QString filename() const { return filename_of(path); }
    // The last component of a path: the file's name with its extension.
    static QString filename_of(const QString& path);
    QString duration_str() const;
    // N° tâche as the table shows it: empty for 0.
    QString job_number_text() const;

    // The entry of the list file, members in their written order.
    Json to_dict() const;
    // A record from an entry, or null when the entry is unreadable.
    static std::shared_ptr<DictationFile> from_dict(const Json& entry);

    // The entry's values: taken_seen_ms, a memo of this computer, is not one of them.
    bool operator==(const DictationFile& other) const;
    bool operator!=(const DictationFile& other) const { return !(*this == other); }
};

// Records as the list file, the merge and the list thread handle them: copies, never the
// list model's own.
using DictationList = std::vector<std::shared_ptr<DictationFile>>;

// Seconds as MM:SS, or HH:MM:SS from one hour on; the fraction is dropped.
QString format_duration(double seconds);

} // namespace orvalis
