#include "app/recorder_data.h"

#include "dictation/dictation_file.h"
#include "playback/dss_header.h"

namespace orvalis {

void RecorderData::fill(DictationFile& file) {
    // Only these names are opened: a folder is listed without reading its other files.
    if (!file.path.endsWith(QStringLiteral(".dss"), Qt::CaseInsensitive) &&
        !file.path.endsWith(QStringLiteral(".ds2"), Qt::CaseInsensitive))
        return;
    const auto header = DssHeader::read_file(file.path);
    if (!header)
        return;
    if (!header->author.isEmpty())
        file.author = header->author;
    if (!header->comment.isEmpty())
        file.notes = header->comment;
}

} // namespace orvalis
