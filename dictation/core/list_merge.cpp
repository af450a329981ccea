#include "dictation/core/list_merge.h"

#include <QHash>

#include <algorithm>
#include <optional>

#include <utility>

namespace orvalis {

namespace {

using Key = std::pair<QString, int>;

// The key of every entry: its path and how many entries of the same path come before it.
std::vector<Key> keys_of(const DictationList& files) {
    std::vector<Key> keys;
    keys.reserve(files.size());
    QHash<QString, int> seen;
    for (const auto& file : files)
        keys.emplace_back(file->path, seen[file->path]++);
    return keys;
}

QHash<Key, const DictationFile*> index_of(const DictationList& files,
                                          const std::vector<Key>& keys) {
    QHash<Key, const DictationFile*> index;
    index.reserve(static_cast<qsizetype>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i)
        index.insert(keys[i], files[i].get());
    return index;
}

// When a side changed the entry since base, by its own stamp; none when it changed it
// without a stamp (a window that does not stamp), which counts as the latest.
std::optional<qint64> change_time(const DictationFile& base, const DictationFile& side) {
    if (!side.changed || side.changed == base.changed)
        return std::nullopt;
    return side.changed->to_utc_ms();
}

// Whether mine's change of the status wins over theirs, both made since base. A change
// counted above another was made after seeing it, whatever the clocks said; changes that
// never saw each other (or a window that does not count) go by their stamps, and an
// unstamped change (an older window's) counts as the latest, as it always did.
bool mine_wins(const DictationFile& base, const DictationFile& mine, const DictationFile& theirs) {
    const bool both_counted = mine.revision > base.revision && theirs.revision > base.revision;
    if (both_counted && mine.revision != theirs.revision)
        return mine.revision > theirs.revision;
    const std::optional<qint64> mine_at = change_time(base, mine);
    const std::optional<qint64> their_at = change_time(base, theirs);
    return !their_at || !mine_at || *mine_at >= *their_at;
}

// A group of fields that changes as one: the status goes with its completion time and
// with who took it, so a pick never keeps another's "Terminé" time, nor a finish the pick.
template <typename... Fields>
bool group_differs(const DictationFile& a, const DictationFile& b, Fields... fields) {
    return ((a.*fields != b.*fields) || ...);
}
template <typename... Fields>
void take_group(DictationFile& out, const DictationFile& from, Fields... fields) {
    ((out.*fields = from.*fields), ...);
}

// Theirs, with every field mine changed since base. The status goes with its completion
// time and with who took it, as one field that the later change wins when both sides
// changed it: a stale pick never reverts a finish made since. The entry's stamp is that of
// the status it ends with. The path is the key, equal in all three.
std::shared_ptr<DictationFile> merge_fields(const DictationFile& base, const DictationFile& mine,
                                            const DictationFile& theirs) {
    auto out = std::make_shared<DictationFile>(theirs);
    const auto status_fields = [](auto&& merge) {
        merge(&DictationFile::status, &DictationFile::completed, &DictationFile::taken_by,
              &DictationFile::changed);
    };
    bool mine_changed = false;
    bool theirs_changed = false;
    status_fields([&](auto... fields) {
        mine_changed = group_differs(mine, base, fields...);
        theirs_changed = group_differs(theirs, base, fields...);
    });
    if (mine_changed && (!theirs_changed || mine_wins(base, mine, theirs))) {
        status_fields([&](auto... fields) { take_group(*out, mine, fields...); });
        out->taken_seen_ms = mine.taken_seen_ms;
    }
    // The next change counts above both. A count alone is no change: every change is
    // stamped too.
    out->revision = std::max(mine.revision, theirs.revision);
    // The other fields are not changed by typists (the length is measured, the same
    // everywhere): this window's change is the later one.
    const auto other = [&](auto field) {
        if (mine.*field != base.*field)
            (*out).*field = mine.*field;
    };
    // Every field of the record but the path; a new field must be added here.
    other(&DictationFile::job_number);
    other(&DictationFile::author);
    other(&DictationFile::work_type);
    other(&DictationFile::created);
    other(&DictationFile::duration_s);
    other(&DictationFile::notes);
    return out;
}

// Of an entry both sides added, theirs when it counts more changes, or as many with a later
// stamp.
bool theirs_is_later(const DictationFile& mine, const DictationFile& theirs) {
    if (mine.revision != theirs.revision)
        return theirs.revision > mine.revision;
    return theirs.changed &&
           (!mine.changed || theirs.changed->to_utc_ms() > mine.changed->to_utc_ms());
}

} // namespace

DictationList ListMerge::merge(const DictationList& base, const DictationList& mine,
                               const DictationList& theirs) {
    const std::vector<Key> base_keys = keys_of(base);
    const std::vector<Key> mine_keys = keys_of(mine);
    const std::vector<Key> their_keys = keys_of(theirs);
    const auto base_index = index_of(base, base_keys);
    const auto mine_index = index_of(mine, mine_keys);
    const auto their_index = index_of(theirs, their_keys);

    DictationList merged;
    merged.reserve(mine.size() + theirs.size());
    for (std::size_t i = 0; i < mine.size(); ++i) {
        const DictationFile& own = *mine[i];
        const DictationFile* old = base_index.value(mine_keys[i]);
        const DictationFile* disk = their_index.value(mine_keys[i]);
        if (old && disk)
            merged.push_back(merge_fields(*old, own, *disk));
        else if (old && own == *old)
            continue; // removed on disk, and not changed here
        else if (!old && disk && theirs_is_later(own, *disk))
            merged.push_back(std::make_shared<DictationFile>(*disk));
        else
            // Added here, or by both sides (this save is the later one), or removed on disk
            // after this window changed it.
            merged.push_back(std::make_shared<DictationFile>(own));
    }
    for (std::size_t i = 0; i < theirs.size(); ++i) {
        if (mine_index.contains(their_keys[i]))
            continue;
        const DictationFile* old = base_index.value(their_keys[i]);
        // Removed here: it stays removed unless the disk changed it since.
        if (old && *theirs[i] == *old)
            continue;
        merged.push_back(std::make_shared<DictationFile>(*theirs[i]));
    }
    return merged;
}

DictationList ListMerge::adopt(const DictationList& mine, const DictationList& merged) {
    // Most often the same entries in the same order: no index to build.
    bool aligned = mine.size() == merged.size();
    for (std::size_t i = 0; aligned && i < mine.size(); ++i)
        aligned = mine[i]->path == merged[i]->path;
    if (aligned) {
        for (std::size_t i = 0; i < mine.size(); ++i) {
            if (*mine[i] != *merged[i])
                *mine[i] = *merged[i];
        }
        return mine;
    }
    const std::vector<Key> mine_keys = keys_of(mine);
    QHash<Key, std::shared_ptr<DictationFile>> own;
    own.reserve(static_cast<qsizetype>(mine.size()));
    for (std::size_t i = 0; i < mine.size(); ++i)
        own.insert(mine_keys[i], mine[i]);

    const std::vector<Key> merged_keys = keys_of(merged);
    DictationList result;
    result.reserve(merged.size());
    for (std::size_t i = 0; i < merged.size(); ++i) {
        std::shared_ptr<DictationFile> record = own.value(merged_keys[i]);
        if (!record) {
            result.push_back(merged[i]);
            continue;
        }
        if (*record != *merged[i])
            *record = *merged[i];
        result.push_back(std::move(record));
    }
    return result;
}

DictationList ListMerge::copy(const DictationList& files) {
    DictationList copies;
    copies.reserve(files.size());
    for (const auto& file : files)
        copies.push_back(std::make_shared<DictationFile>(*file));
    return copies;
}

} // namespace orvalis
