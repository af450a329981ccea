#pragma once

#include "base/remote_command.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orvalis {

// The running window's own address on the session bus, for the command-line remote
// (`orvalis --play-pause`) and for a second start that brings the window forward.
class RemoteService : public QObject {
    Q_OBJECT

public:
    static const QString SERVICE;
    static const QString OBJECT_PATH;
    static const QString INTERFACE;

    explicit RemoteService(QObject* parent = nullptr);
    // Gives the name up, so that another window takes it at once.
    ~RemoteService() override;

    // Offers the commands under SERVICE; false without a bus or when another window holds
    // the name (a window started with --new-window). Such a window waits in the bus's
    // queue for the name and takes it when the holder goes.
    bool register_on(const QDBusConnection& bus);
    bool is_registered() const { return _registered; }

    // The method of the interface that carries a command: "PlayPause".
    static QString method_name(RemoteCommand command);

signals:
    void command_received(orvalis::RemoteCommand command);
    void activate_requested();
    // Absolute paths of a folder or files, to open as the command line gives them.
    void open_requested(const QStringList& paths);

private:
    QDBusConnection _bus{QString()};
    bool _registered = false;
};

} // namespace orvalis
