#include "dictation/list_merge.h"

#include <QHash>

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

template <typename T>
void take_changed(DictationFile& out, const DictationFile& base, const DictationFile& mine,
                  T DictationFile::*field) {
    if (mine.*field != base.*field)
        out.*field = mine.*field;
}

// Theirs, with every field mine changed since base. The path is the key, equal in all three.
std::shared_ptr<DictationFile> merge_fields(const DictationFile& base, const DictationFile& mine,
                                            const DictationFile& theirs) {
    auto out = std::make_shared<DictationFile>(theirs);
    // Every field of the record but the path; a new field must be added here.
    take_changed(*out, base, mine, &DictationFile::job_number);
    take_changed(*out, base, mine, &DictationFile::author);
    take_changed(*out, base, mine, &DictationFile::work_type);
    take_changed(*out, base, mine, &DictationFile::status);
    take_changed(*out, base, mine, &DictationFile::created);
    take_changed(*out, base, mine, &DictationFile::completed);
    take_changed(*out, base, mine, &DictationFile::duration_s);
    take_changed(*out, base, mine, &DictationFile::notes);
    return out;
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
