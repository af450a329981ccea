/*
 * Builds the command that opens a dictation's folder in the desktop's file manager, and starts it
 * detached.
 */
#include "dictation/core/file_manager_launch.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace orvalis {

QString file_manager_program(Platform platform) {
    switch (platform) {
    case Platform::Windows:
        return QStringLiteral("explorer");
    case Platform::MacOS:
        return QStringLiteral("open");
    case Platform::Linux:
        break;
    }
    return QStringLiteral("xdg-open");
}

FileManagerLaunch file_manager_launch(const QString& audio_path, Platform platform) {
    // Drops the file name and resolves dot segments as text: "/a/b/../c/x.wav" gives "/a/c".
    const QString folder = QDir::cleanPath(QFileInfo(audio_path).absolutePath());
    QString shown = folder;
    // Explorer can take a forward slash for an option.
    if (platform == Platform::Windows)
        shown.replace(QLatin1Char('/'), QLatin1Char('\\'));
    return {file_manager_program(platform), {shown}};
}

bool reveal_in_file_manager(const QString& audio_path) {
    const FileManagerLaunch launch = file_manager_launch(audio_path);
    // True means only that the process started, not that the folder was shown.
    return QProcess::startDetached(launch.program, launch.arguments);
}

} // namespace orvalis
