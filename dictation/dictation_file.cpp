/*
 * Turns one dictation's record into a JSON object and back, keeps its status and completion date
 * in step, and makes the short texts shown for it. Reading refuses an entry whose path, dates or
 * status can't be understood, but lets a wrongly typed detail fall back to its default. The job
 * number and duration stay JSON values from reading to writing, so each text method checks their
 * type before using them.
 */
#include "dictation/dictation_file.h"

#include "base/clock_text.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace orvalis {

namespace {

// The value must hold a string: get throws on any other type, so callers test is_string() first.
QString from_json_string(const Json& value) {
    return QString::fromStdString(value.get<std::string>());
}

// False, 0, null and empty texts and containers mean "not completed".
bool is_empty_value(const Json& value) {
    if (value.is_null())
        return true;
    if (value.is_boolean())
        return !value.get<bool>();
    if (value.is_number())
        return value == 0;
    if (value.is_string())
        return value.get_ref<const std::string&>().empty();
    if (value.is_array() || value.is_object())
        return value.empty();
    return false;
}

// Gives nothing both for a value that isn't text and for text that doesn't parse; from_dict()
// refuses the entry in either case.
std::optional<IsoDateTime> parse_date(const Json& value) {
    if (!value.is_string())
        return std::nullopt;
    return IsoDateTime::parse(from_json_string(value));
}

} // namespace

DictationFile::DictationFile(const QString& path_) : path(path_), created(IsoDateTime::now()) {}

// The old status is compared before it is overwritten: setting DONE on a record already done keeps
// its first completion date, while leaving DONE drops the date.
void DictationFile::set_status(DictationStatus new_status) {
    if (new_status != DictationStatus::DONE)
        completed.reset();
    else if (status != DictationStatus::DONE || !completed)
        completed = IsoDateTime::now();
    status = new_status;
}

// Both are tested because from_dict() fills the fields directly, so a record read with another
// status can still carry a completion date.
QString DictationFile::completed_text() const {
    if (status != DictationStatus::DONE || !completed)
        return {};
    return QStringLiteral("Terminé le ") + completed->to_display();
}

// Without a "/", lastIndexOf gives -1, so mid(0) returns the whole path.
QString DictationFile::filename() const {
    // Paths are kept with "/" separators; this runs for every row of the table.
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString DictationFile::duration_str() const {
    return format_duration(duration_s.is_number() ? duration_s.get<double>() : 0.0);
}

// dump() writes the number as JSON does: 12 gives "12" and 12.5 gives "12.5".
QString DictationFile::job_number_text() const {
    if (!job_number.is_number() || job_number == 0)
        return {};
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
    // from_dict() reads this null back as "not completed".
    entry["completed"] = completed ? Json(completed->to_iso().toStdString()) : Json(nullptr);
    entry["duration_s"] = duration_s;
    entry["notes"] = notes.toStdString();
    return entry;
}

std::shared_ptr<DictationFile> DictationFile::from_dict(const Json& entry) {
    if (!entry.is_object())
        return nullptr;
    const auto path_it = entry.find("path");
    const auto created_it = entry.find("created");
    if (path_it == entry.end() || created_it == entry.end() || !path_it->is_string())
        return nullptr;

    auto file =
        std::make_shared<DictationFile>(QDir::fromNativeSeparators(from_json_string(*path_it)));

    // The constructor stamped the current time, so the entry's own date must replace it.
    const auto created = parse_date(*created_it);
    if (!created)
        return nullptr;
    file->created = *created;

    if (const auto it = entry.find("status"); it != entry.end()) {
        const auto status =
            it->is_string() ? status_from_name(it->get<std::string>()) : std::nullopt;
        if (!status)
            return nullptr;
        // Assigned directly, since set_status() would stamp a done entry with the time of reading.
        file->status = *status;
    }
    if (const auto it = entry.find("completed"); it != entry.end() && !is_empty_value(*it)) {
        file->completed = parse_date(*it);
        if (!file->completed)
            return nullptr;
    }

    // A wrongly typed detail falls back to its default rather than losing the entry.
    if (const auto it = entry.find("job_number"); it != entry.end() && it->is_number())
        file->job_number = *it;
    if (const auto it = entry.find("duration_s"); it != entry.end() && it->is_number())
        file->duration_s = *it;
    if (const auto it = entry.find("author"); it != entry.end() && it->is_string())
        file->author = from_json_string(*it);
    if (const auto it = entry.find("work_type"); it != entry.end() && it->is_string())
        file->work_type = from_json_string(*it);
    if (const auto it = entry.find("notes"); it != entry.end() && it->is_string())
        file->notes = from_json_string(*it);
    return file;
}

// JSON numbers compare by value, so a duration of 3 equals one of 3.0.
bool DictationFile::operator==(const DictationFile& other) const {
    return path == other.path && job_number == other.job_number && author == other.author &&
           work_type == other.work_type && status == other.status && created == other.created &&
           completed == other.completed && duration_s == other.duration_s && notes == other.notes;
}

QString format_duration(double seconds) {
    // Negative or absurd lengths show as 00:00 rather than as garbage.
    if (!std::isfinite(seconds) || seconds < 0 || seconds > 9.0e15)
        seconds = 0;
    // The cast drops the fraction (59.9 becomes 59); the range check above must come first, as
    // converting a NaN or too large a double to an integer is undefined.
    return clock_text(static_cast<qint64>(seconds));
}

} // namespace orvalis
