#pragma once

#include "base/platform.h"

#include <QString>
#include <QStringList>

namespace orvalis {

// How the desktop's file manager is started on the folder that holds a dictation (the
// table's "reveal in folder"): a program and its arguments, started without a shell.
struct FileManagerLaunch {
    QString program;
    QStringList arguments;
};

// "explorer" on Windows, "open" on macOS, "xdg-open" elsewhere.
QString file_manager_program(Platform platform);

// Opens the folder that holds `audio_path`. The folder is always given as an absolute
// path, so no stored path can pass for an option of the program.
FileManagerLaunch file_manager_launch(const QString& audio_path, Platform platform = HOST_PLATFORM);

// Starts the file manager without waiting; false when it could not be started.
bool reveal_in_file_manager(const QString& audio_path);

} // namespace orvalis
