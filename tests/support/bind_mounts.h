#pragma once

// Mounts of one folder through FUSE (bindfs, each mount with its own cache, as a share's
// mounts on other computers), unmounted when the test ends however it ends.

#include <QString>
#include <QStringList>

namespace orvalis::test {

class BindMounts {
public:
    BindMounts() = default;
    BindMounts(const BindMounts&) = delete;
    BindMounts& operator=(const BindMounts&) = delete;
    ~BindMounts();

    // Mounts `source` at each of `targets` (made when missing), bindfs given `options`
    // ("-r": read-only); false, with error(), when FUSE or bindfs is missing or a mount fails.
    bool mount(const QString& source, const QStringList& targets, const QStringList& options = {});
    // Why no mount can be made here ("/dev/fuse is missing", "bindfs is not installed");
    // empty when FUSE and bindfs are at hand.
    static QString unavailable();
    // Unmounts `point` through fusermount3, or the older fusermount.
    static void unmount(const QString& point);
    // The mount points made so far, in the order given.
    const QStringList& points() const { return _points; }
    QString error() const { return _error; }

private:
    QStringList _points;
    QString _error;
};

} // namespace orvalis::test
