#pragma once

#include "dictation/core/dictation_file.h"

namespace orvalis {

// Three-way merge of dictation lists, entry by entry, keyed by the audio file's path (the
// n-th entry of a path meets the n-th entry of that path in the other lists). `base` is
// the list as this window last read or wrote it, `mine` its records now, `theirs` what
// the disk holds now. Records are compared as values; the inputs are left untouched.
class ListMerge {
public:
    // A field this window changed since base takes its value, any other field the disk's.
    // The status, its completion time and who took it go as one field, which the disk
    // keeps when it changed it too with a later stamp (DictationFile::changed).
    // An entry removed on one side stays removed unless the other side changed it. Mine's
    // entries come first, in its order, then the entries kept from the disk alone, in disk
    // order. The records returned are new ones.
    static DictationList merge(const DictationList& base, const DictationList& mine,
                               const DictationList& theirs);

    // `merged` with each entry that `mine` also holds replaced by mine's own record, given
    // the merged values: the table, its rows and the player keep the objects they refer to.
    static DictationList adopt(const DictationList& mine, const DictationList& merged);

    // Copies of the records, for a base that later edits of the list do not reach.
    static DictationList copy(const DictationList& files);
};

} // namespace orvalis
