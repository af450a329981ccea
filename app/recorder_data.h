#pragma once

namespace orvalis {

class DictationFile;

// What a dictation recorder wrote into its file about the recording, for a new record.
class RecorderData {
public:
    // For a DSS or DS2 file: the header's author ID when it is not blank, and its comment
    // as the notes when that is not blank. Other files, and headers that cannot be read,
    // leave the record as it is.
    static void fill(DictationFile& file);
};

} // namespace orvalis
