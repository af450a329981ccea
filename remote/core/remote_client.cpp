/*
 * Makes blocking D-Bus calls to the window that holds RemoteService's name. send, activate and
 * open go through _call, which reports success as a bool; claim instead requests the name for this
 * process.
 */
#include "remote/core/remote_client.h"

#include "remote/core/remote_service.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace orvalis {

RemoteClient::RemoteClient(const QDBusConnection& bus) : _bus(bus) {}

bool RemoteClient::send(RemoteCommand command) {
    return _call(RemoteService::method_name(command));
}

bool RemoteClient::activate() {
    return _call(QStringLiteral("Activate"));
}

bool RemoteClient::open(const QStringList& paths) {
    // The braces make the whole list one argument, as Open takes a single string list.
    return _call(QStringLiteral("Open"), {paths});
}

bool RemoteClient::claim() {
    if (!_bus.isConnected())
        return true; // no bus, no other window to find: this one goes ahead
    // This form of the request does not queue, unlike the one in RemoteService::register_on.
    return _bus.registerService(RemoteService::SERVICE);
}

bool RemoteClient::_call(const QString& method, const QVariantList& arguments) {
    if (!_bus.isConnected())
        return false;
    // Asked first, rather than learnt from a failed call.
    QDBusConnectionInterface* names = _bus.interface();
    // If the query itself fails, value() is false, which counts as no window.
    if (names == nullptr || !names->isServiceRegistered(RemoteService::SERVICE).value())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        RemoteService::SERVICE, RemoteService::OBJECT_PATH, RemoteService::INTERFACE, method);
    call.setArguments(arguments);
    // An error reply and a timeout both give a type other than ReplyMessage.
    const QDBusMessage reply = _bus.call(call, QDBus::Block, CALL_TIMEOUT_MS);
    return reply.type() == QDBusMessage::ReplyMessage;
}

QString RemoteClient::no_window_message(RemoteCommand command) {
    return QStringLiteral("Aucune fenêtre d'Orvalis n'est ouverte : la commande %1 n'a pas été "
                          "envoyée.")
        .arg(remote_command_option(command));
}

} // namespace orvalis
