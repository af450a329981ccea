#pragma once

#include <QByteArray>
#include <QString>

namespace orvalis {

// Replaces a file's content so that a failed write leaves the previous file whole: the
// bytes go to a file beside it, which is renamed over it once all of them are on disk.
class AtomicFile {
public:
    // False, with the reason meant for the user in *error, when the bytes could not all be
    // written. A folder that refuses new files while the file itself may be written (the
    // user's choice) gets the file written in place; a failure there is still reported.
    static bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr);
};

} // namespace orvalis
