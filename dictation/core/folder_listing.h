#pragma once

#include "base/platform.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace orvalis {

// One entry directly inside a folder: a folder or a regular file, a link to one counting as
// what it leads to.
struct FolderEntry {
    QString name;
    bool is_dir = false; // a link to a folder counts as a folder
    bool exists = true;  // what the name leads to exists; always so in a listing
};

// The extensions of dictation recordings, lower case with the full stop.
const QStringList& AUDIO_EXTENSIONS();

// The part of a name from its last full stop, when that full stop is neither the first nor
// the last character (".wav" has none); empty otherwise. Case is kept.
QString name_extension(const QString& name);
bool is_audio_name(const QString& name);

// Name order of folder listings: by character code, and on Windows without regard to case.
bool name_less(const QString& a, const QString& b, Platform platform = HOST_PLATFORM);
void sort_entries(std::vector<FolderEntry>& entries, Platform platform = HOST_PLATFORM);

// The folders and regular files directly inside `folder` (links to them included; pipes,
// sockets, devices and links that lead nowhere left out), in name order. False, with the reason,
// when the folder cannot be listed (missing, not a folder, no right to read it). An entry whose
// name cannot be written as text that names it again (bytes that are not UTF-8) is left out, and
// put into `unnamed` when given, its name then holding U+FFFD for the bad bytes.
bool list_folder(const QString& folder, std::vector<FolderEntry>& entries, QString* error,
                 Platform platform = HOST_PLATFORM, std::vector<FolderEntry>* unnamed = nullptr);

// A path as the system writes it to its user: with backslashes on Windows.
QString native_path(const QString& path, Platform platform = HOST_PLATFORM);

} // namespace orvalis
