/*
 * Turns one list entry, held as a fixed set of typed slots, into a dictation record. The slots are
 * filled either by read from a parsed JSON object or from outside through operator[], with
 * field_of choosing the slot; to_record then applies the same rules to both. A slot's kind says
 * which of its values counts, so it has to be checked before the number, flag or text is used.
 * Path, creation time, status and completion time can refuse the entry, while other details are
 * merely skipped.
 */
#include "dictation/core/list_entry.h"

#include <QDir>

namespace orvalis {

namespace {

using Kind = ListEntry::Member::Kind;

// The size is passed along, so a zero byte inside the text does not cut it short.
QString text_of(const ListEntry::Member& member) {
    return QString::fromUtf8(member.text.data(), static_cast<qsizetype>(member.text.size()));
}

// A member of another kind and a text that does not parse both give none, so callers need only one
// check.
std::optional<IsoDateTime> date_of(const ListEntry::Member& member) {
    if (member.kind != Kind::String)
        return std::nullopt;
    return IsoDateTime::parse(text_of(member));
}

} // namespace

bool ListEntry::Member::is_empty() const {
    switch (kind) {
    case Kind::Absent:
    case Kind::Null:
        return true;
    case Kind::Number:
        return number == 0;
    case Kind::String:
        return text.empty();
    case Kind::Boolean:
    case Kind::Array:
    case Kind::Object:
        // For a boolean the flag is its value and for a container it means "has content", so one
        // negation serves all three.
        return !flag;
    }
    return false;
}

std::optional<ListEntry::Field> ListEntry::field_of(const std::string& name) {
    static const std::pair<const char*, Field> names[] = {
        {"path", Field::Path},           {"job_number", Field::JobNumber},
        {"author", Field::Author},       {"work_type", Field::WorkType},
        {"status", Field::Status},       {"created", Field::Created},
        {"completed", Field::Completed}, {"duration_s", Field::Duration},
        {"notes", Field::Notes},         {"changed", Field::Changed},
        {"taken_by", Field::TakenBy},    {"revision", Field::Revision}};
    // Names must match exactly, including case. The texts are the file's keys and not always the
    // field's name: "duration_s" is Duration.
    for (const auto& [text, field] : names) {
        if (name == text)
            return field;
    }
    return std::nullopt;
}

// Resets kind and text only. An old number or flag stays behind, harmless as long as the kind is
// checked first and the flag is set again with a new kind.
void ListEntry::clear() {
    for (Member& member : _members) {
        member.kind = Kind::Absent;
        member.text.clear();
    }
}

void ListEntry::read(const Json& entry) {
    clear();
    // Every slot is absent by now, so to_record returns null for such a value.
    if (!entry.is_object())
        return;
    for (const auto& [name, value] : entry.items()) {
        const std::optional<Field> field = field_of(name);
        if (!field)
            continue;
        Member& member = (*this)[*field];
        // clear leaves the flag of the previous entry, so it is reset before the kind is chosen.
        member.flag = false;
        if (value.is_null()) {
            member.kind = Kind::Null;
        } else if (value.is_boolean()) {
            member.kind = Kind::Boolean;
            member.flag = value.get<bool>();
        } else if (value.is_number()) {
            member.kind = Kind::Number;
            member.number = value;
        } else if (value.is_string()) {
            member.kind = Kind::String;
            member.text = value.get_ref<const std::string&>();
        } else {
            member.kind = value.is_array() ? Kind::Array : Kind::Object;
            member.flag = !value.empty();
        }
    }
}

std::shared_ptr<DictationFile> ListEntry::to_record() const {
    const Member& path = (*this)[Field::Path];
    const Member& created = (*this)[Field::Created];
    // A creation time that is present but null passes here and is refused by the parse below.
    if (path.kind != Kind::String || created.kind == Kind::Absent)
        return nullptr;
    const std::optional<IsoDateTime> created_at = date_of(created);
    if (!created_at)
        return nullptr;
    auto file = std::make_shared<DictationFile>(QDir::fromNativeSeparators(text_of(path)));
    file->created = *created_at;

    // A missing status keeps the record's default, but one that is present must be a known name:
    // null or a number refuses the entry.
    if (const Member& status = (*this)[Field::Status]; status.kind != Kind::Absent) {
        const auto value =
            status.kind == Kind::String ? status_from_name(status.text) : std::nullopt;
        if (!value)
            return nullptr;
        file->status = *value;
    }
    // Null, "", 0, false and empty containers all mean not completed. Anything else must read as a
    // time, so 5 or "soon" refuses the entry.
    if (const Member& completed = (*this)[Field::Completed]; !completed.is_empty()) {
        file->completed = date_of(completed);
        if (!file->completed)
            return nullptr;
    }

    // A wrongly typed detail falls back to its default rather than losing the entry.
    if (const Member& job = (*this)[Field::JobNumber]; job.kind == Kind::Number)
        file->job_number = job.number;
    // Without the kind check, a number left over from an earlier entry could be taken for this
    // one's.
    if (const Member& duration = (*this)[Field::Duration]; duration.kind == Kind::Number)
        file->duration_s = duration.number;
    if (const Member& author = (*this)[Field::Author]; author.kind == Kind::String)
        file->author = text_of(author);
    if (const Member& work_type = (*this)[Field::WorkType]; work_type.kind == Kind::String)
        file->work_type = text_of(work_type);
    if (const Member& notes = (*this)[Field::Notes]; notes.kind == Kind::String)
        file->notes = text_of(notes);
    // Written by newer windows only; what does not read is as if absent.
    if (const Member& changed = (*this)[Field::Changed]; changed.kind == Kind::String)
        file->changed = date_of(changed);
    if (const Member& taken = (*this)[Field::TakenBy]; taken.kind == Kind::String)
        file->taken_by = text_of(taken);
    // The kind comes first, then the integer test, then the conversion. A revision of 0, -1 or 2.5
    // is ignored and the record keeps its default.
    if (const Member& revision = (*this)[Field::Revision]; revision.kind == Kind::Number &&
                                                           revision.number.is_number_integer() &&
                                                           revision.number.get<qint64>() > 0)
        file->revision = revision.number.get<qint64>();
    return file;
}

} // namespace orvalis
