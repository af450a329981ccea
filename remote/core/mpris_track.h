#pragma once

#include <QString>

namespace orvalis {

// The loaded dictation as the desktop's media controls show it.
struct MprisTrack {
    QString path;
    // The file name.
    QString title;
    QString author;
    qint64 length_ms = 0;
};

} // namespace orvalis
