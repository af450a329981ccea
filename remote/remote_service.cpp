/*
 * Puts the remote control object on the bus and maps commands to D-Bus method names. Incoming
 * calls reach the adaptor created in the constructor, which emits this service's signals;
 * RemoteClient uses the constants and method_name to address the same object from another process.
 */
#include "remote/remote_service.h"

#include "remote/remote_adaptor.h"

namespace orvalis {

const QString RemoteService::SERVICE = QStringLiteral("io.github.brenwick.orvalis");
const QString RemoteService::OBJECT_PATH = QStringLiteral("/io/github/brenwick/orvalis");
const QString RemoteService::INTERFACE = QStringLiteral("io.github.brenwick.orvalis.Remote");

RemoteService::RemoteService(QObject* parent) : QObject(parent) {
    new RemoteAdaptor(this);
}

bool RemoteService::register_on(const QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    QDBusConnection connection = bus;
    if (!connection.registerObject(OBJECT_PATH, this))
        return false;
    // main() may have claimed the name already for this process; asking again is harmless.
    _registered = connection.registerService(SERVICE);
    // The object goes up before the name, so a client that sees the name finds it there; if the
    // name is refused, the object is withdrawn again.
    if (!_registered)
        connection.unregisterObject(OBJECT_PATH);
    return _registered;
}

// These strings have to match the slot names of RemoteAdaptor exactly, since the call is resolved
// by name at run time.
QString RemoteService::method_name(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        return QStringLiteral("PlayPause");
    case RemoteCommand::Play:
        return QStringLiteral("Play");
    case RemoteCommand::Pause:
        return QStringLiteral("Pause");
    case RemoteCommand::Back:
        return QStringLiteral("Back");
    case RemoteCommand::Forward:
        return QStringLiteral("Forward");
    case RemoteCommand::BackStep:
        return QStringLiteral("BackStep");
    case RemoteCommand::TimeStamp:
        return QStringLiteral("TimeStamp");
    case RemoteCommand::FinishNext:
        return QStringLiteral("FinishNext");
    }
    return {};
}

} // namespace orvalis
