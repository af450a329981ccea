#pragma once

#include "base/json.h"
#include "dictation/core/dictation_file.h"

#include <array>
#include <memory>
#include <optional>
#include <string>

namespace orvalis {

// The members of one list-file entry that a record is read from, each as its JSON kind and
// value. A reader of parser events fills it member by member without building the entry as
// a JSON object, and a parsed entry is read into it the same way, so both readings follow
// one set of rules. Members no rule reads are not kept.
class ListEntry {
public:
    enum class Field {
        Path,
        JobNumber,
        Author,
        WorkType,
        Status,
        Created,
        Completed,
        Duration,
        Notes,
        Changed,
        TakenBy,
        Revision
    };
    static constexpr int FIELD_COUNT = 12;

    struct Member {
        enum class Kind { Absent, Null, Boolean, Number, String, Array, Object };
        Kind kind = Kind::Absent;
        bool flag = false; // a boolean's value; for a container, that it is not empty
        Json number = 0;   // a number, in the JSON form it was read in
        std::string text;  // a string's UTF-8 bytes

        // False, 0, null and empty texts and containers.
        bool is_empty() const;
    };

    // The field a member name stands for; none for a member no rule reads.
    static std::optional<Field> field_of(const std::string& name);

    // Every member back to absent, for the next entry.
    void clear();
    Member& operator[](Field field) { return _members[static_cast<int>(field)]; }
    const Member& operator[](Field field) const { return _members[static_cast<int>(field)]; }

    // Takes the members of a parsed entry; none for a value that is not an object.
    void read(const Json& entry);
    // The record, or null when the entry is unreadable (no path or creation time, a status
    // or a time that does not read). A detail of the wrong type falls back to its default.
    std::shared_ptr<DictationFile> to_record() const;

private:
    std::array<Member, FIELD_COUNT> _members;
};

} // namespace orvalis
