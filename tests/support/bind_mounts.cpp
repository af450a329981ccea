#include "support/bind_mounts.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace orvalis::test {

bool BindMounts::mount(const QString& source, const QStringList& targets,
                       const QStringList& options) {
    if (!QFileInfo::exists(QStringLiteral("/dev/fuse"))) {
        _error = QStringLiteral("/dev/fuse is missing");
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("bindfs")).isEmpty()) {
        _error = QStringLiteral("bindfs is not installed");
        return false;
    }
    for (const QString& target : targets) {
        QDir().mkpath(target);
        QProcess bindfs;
        bindfs.setProcessChannelMode(QProcess::MergedChannels);
        bindfs.start(QStringLiteral("bindfs"), options + QStringList{source, target});
        if (!bindfs.waitForFinished(20000) || bindfs.exitCode() != 0) {
            _error = QStringLiteral("bindfs %1: %2")
                         .arg(target, QString::fromLocal8Bit(bindfs.readAll()).trimmed());
            return false;
        }
        _points << target;
    }
    return true;
}

BindMounts::~BindMounts() {
    for (const QString& point : _points) {
        if (QProcess::execute(QStringLiteral("fusermount3"), {QStringLiteral("-u"), point}) != 0)
            QProcess::execute(QStringLiteral("fusermount"), {QStringLiteral("-u"), point});
    }
}

} // namespace orvalis::test
