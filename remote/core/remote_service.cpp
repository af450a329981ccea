/*
 * Puts the running window on the session bus and turns the calls it gets into signals. The
 * constructor attaches a RemoteAdaptor to receive the calls, register_on exports the object and
 * asks for the name, and the destructor undoes both. _registered can turn true after register_on
 * has returned false.
 */
#include "remote/core/remote_service.h"

#include "remote/core/remote_adaptor.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace orvalis {

const QString RemoteService::SERVICE = QStringLiteral("io.github.brenwick.orvalis");
const QString RemoteService::OBJECT_PATH = QStringLiteral("/io/github/brenwick/orvalis");
// Must equal the interface name in RemoteAdaptor's Q_CLASSINFO, or the calls of RemoteClient find
// no method.
const QString RemoteService::INTERFACE = QStringLiteral("io.github.brenwick.orvalis.Remote");

RemoteService::RemoteService(QObject* parent) : QObject(parent) {
    new RemoteAdaptor(this);
}

RemoteService::~RemoteService() {
    if (!_bus.isConnected())
        return;
    // Also leaves the queue when the name was never had.
    _bus.unregisterService(SERVICE);
    _bus.unregisterObject(OBJECT_PATH);
}

bool RemoteService::register_on(const QDBusConnection& bus) {
    if (!bus.isConnected() || bus.interface() == nullptr)
        return false;
    QDBusConnection connection = bus;
    // Exported before the name is requested, so a name won here already has its object behind it.
    if (!connection.registerObject(OBJECT_PATH, this))
        return false;
    // Kept even when the name is not won, since the destructor must then still leave the queue.
    _bus = connection;
    // Covers a queued request: when the holder goes, the bus gives the name to this process.
    connect(connection.interface(), &QDBusConnectionInterface::serviceRegistered, this,
            [this](const QString& name) {
                if (name == SERVICE)
                    _registered = true;
            });
    // main() may have claimed the name already for this process; asking again is harmless.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply =
        connection.interface()->registerService(SERVICE, QDBusConnectionInterface::QueueService,
                                                QDBusConnectionInterface::DontAllowReplacement);
    _registered = reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    return _registered;
}

// The texts must match RemoteAdaptor's slots letter for letter, since QtDBus finds a method by its
// name.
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
