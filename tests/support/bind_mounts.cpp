/*
 * Mounts one folder at several points by running the bindfs program, and undoes the mounts with
 * the FUSE command-line tools. A point enters _points once its bindfs has exited with 0, and the
 * destructor walks that list, so a target that failed is not unmounted.
 */
#include "support/bind_mounts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace orvalis::test {

QString BindMounts::unavailable() {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse")))
        return QStringLiteral("/dev/fuse is missing");
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty())
        return QStringLiteral("bindfs is not installed");
    return {};
}

void BindMounts::unmount(const QString& point) {
    // QProcess::execute gives a negative code when the program cannot start, so the older tool is
    // tried both when fusermount3 is absent and when it fails.
    if (QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), point}) != 0)
        QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), point});
}

bool BindMounts::mount(const QString& source, const QStringList& targets,
                       const QStringList& options) {
    _error = unavailable();
    if (!_error.isEmpty())
        return false;
    for (const QString& target : targets) {
        QDir().mkpath(target);
        QProcess bindfs;
        bindfs.setProcessChannelMode(QProcess::MergedChannels);
        bindfs.start(QStringLiteral("bindfs"), options + QStringList{source, target});
        if (!bindfs.waitForFinished(20000) || bindfs.exitCode() != 0) {
            _error = QStringLiteral("bindfs %1: %2")
                         .arg(target, QString::fromLocal8Bit(bindfs.readAll()).trimmed());
            // Targets mounted earlier in the loop stay mounted and listed until the destructor
            // runs.
            return false;
        }
        _points << target;
    }
    return true;
}

BindMounts::~BindMounts() {
    for (const QString& point : _points)
        unmount(point);
}

} // namespace orvalis::test
