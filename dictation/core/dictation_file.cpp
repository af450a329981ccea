/*
 * Keeps one dictation's status, its change stamp and its revision in step, and turns the record
 * into display texts and JSON. take() and set_status() compare the wanted state with the current
 * one first, call touch() when something differs, and only then assign the new values. Reading an
 * entry back is left to ListEntry.
 */
#include "dictation/core/dictation_file.h"

#include "base/clock_text.h"
#include "dictation/core/change_clock.h"
#include "dictation/core/list_entry.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace orvalis {

DictationFile::DictationFile(const QString& file_path)
    : path(file_path), created(IsoDateTime::now()) {}

void DictationFile::touch() {
    changed = ChangeClock::stamp();
    ++revision;
}

void DictationFile::take(const QString& by) {
    // Must run before the assignments below, which would make the comparison false. A second take
    // by the same person changes nothing, so the revision and the "depuis" time stay as they were.
    if (status != DictationStatus::IN_PROGRESS || (!by.isEmpty() && taken_by != by)) {
        touch();
        taken_seen_ms = ChangeClock::now_utc_ms();
    }
    status = DictationStatus::IN_PROGRESS;
    if (!by.isEmpty())
        taken_by = by;
}

void DictationFile::set_status(DictationStatus new_status) {
    // Choosing DONE for a finished record that lacks a completion time counts as a change too,
    // since one is filled in below.
    if (new_status != status || (new_status == DictationStatus::DONE && !completed))
        touch();
    if (new_status == DictationStatus::TODO)
        taken_by.clear();
    // Reads the old status, so it has to come before the final assignment. DONE chosen again keeps
    // its time; a finished dictation that was taken again still has its old time but is no longer
    // DONE, so finishing it sets a new one.
    if (new_status != DictationStatus::DONE)
        completed.reset();
    else if (status != DictationStatus::DONE || !completed)
        completed = IsoDateTime::now();
    status = new_status;
}

QString DictationFile::completed_text() const {
    if (status != DictationStatus::DONE || !completed)
        return {};
    return QStringLiteral("Terminé le ") + completed->to_display();
}

QString DictationFile::taken_text() const {
    if (status != DictationStatus::IN_PROGRESS || taken_by.isEmpty())
        return {};
    // Past this point at least one of the two times exists, which is what makes the changed->
    // below valid.
    if (!changed && !taken_seen_ms)
        return QStringLiteral("Dictée prise par %1").arg(taken_by);
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(taken_seen_ms ? *taken_seen_ms : changed->to_utc_ms())
            .toLocalTime();
    return QStringLiteral("Dictée prise par %1 depuis %2")
        .arg(taken_by, at.toString(QStringLiteral("HH:mm")));
}

QString DictationFile::filename_of(const QString& path) {
    // Paths are kept with "/" separators; this runs for every row of the table.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DictationFile::duration_str() const {
    // The length is kept as raw JSON, and get<double>() throws on a string or null, hence the type
    // test.
    return format_duration(duration_s.is_number() ? duration_s.get<double>() : 0.0);
}

QString DictationFile::job_number_text() const {
    if (!job_number.is_number() || job_number == 0)
        return {};
    // Whole numbers without the JSON writer: this runs for every row of the table.
    if (job_number.is_number_unsigned())
        return QString::number(job_number.get<quint64>());
    // True for unsigned values as well, so those are handled first: read as qint64, one above the
    // signed maximum would come out negative. A fraction falls through to the writer, so 12.5
    // shows as "12.5".
    if (job_number.is_number_integer())
        return QString::number(job_number.get<qint64>());
    return QString::fromStdString(job_number.dump());
}

Json DictationFile::to_dict() const {
    Json entry = Json::object();
    entry["path"] = QDir::toNativeSeparators(path).toStdString();
    entry["job_number"] = job_number;
    entry["author"] = author.toStdString();
    entry["work_type"] = work_type.toStdString();
    entry["status"] = status_name(status).toStdString();
    entry["created"] = created.to_iso().toStdString();
    // A missing completion time is written as null, whereas the members tested below are left out
    // altogether.
    entry["completed"] = completed ? Json(completed->to_iso().toStdString()) : Json(nullptr);
    entry["duration_s"] = duration_s;
    entry["notes"] = notes.toStdString();
    if (changed)
        entry["changed"] = changed->to_iso().toStdString();
    if (!taken_by.isEmpty())
        entry["taken_by"] = taken_by.toStdString();
    if (revision > 0)
        entry["revision"] = revision;
    return entry;
}

std::shared_ptr<DictationFile> DictationFile::from_dict(const Json& entry) {
    ListEntry read;
    read.read(entry);
    return read.to_record();
}

bool DictationFile::operator==(const DictationFile& other) const {
    // JSON numbers compare by value: job numbers 12 and 12.0 are equal here although to_dict
    // writes them differently.
    return path == other.path && job_number == other.job_number && author == other.author &&
           work_type == other.work_type && status == other.status && created == other.created &&
           completed == other.completed && duration_s == other.duration_s && notes == other.notes &&
           changed == other.changed && taken_by == other.taken_by && revision == other.revision;
}

QString format_duration(double seconds) {
    // Negative or absurd lengths show as 00:00 rather than as garbage.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15)
        seconds = 0;
    // The range test above matters for this cast, which is undefined for NaN or a value qint64
    // cannot hold. 3725.9 becomes 3725, shown as 01:02:05.
    return clock_text(static_cast<qint64>(seconds));
}

} // namespace orvalis
