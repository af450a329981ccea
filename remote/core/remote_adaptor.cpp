/*
 * Turns D-Bus method calls into signals of RemoteService. The command slots share _send, which
 * emits command_received, while Activate and Open emit signals of their own.
 */
#include "remote/core/remote_adaptor.h"

#include "remote/core/remote_service.h"

namespace orvalis {

// The service is both parent and target, so QObject deletes the adaptor along with the object it
// points to.
RemoteAdaptor::RemoteAdaptor(RemoteService* service)
    : QDBusAbstractAdaptor(service), _service(service) {}

void RemoteAdaptor::PlayPause() {
    _send(RemoteCommand::PlayPause);
}

void RemoteAdaptor::Play() {
    _send(RemoteCommand::Play);
}

void RemoteAdaptor::Pause() {
    _send(RemoteCommand::Pause);
}

void RemoteAdaptor::Back() {
    _send(RemoteCommand::Back);
}

void RemoteAdaptor::Forward() {
    _send(RemoteCommand::Forward);
}

void RemoteAdaptor::BackStep() {
    _send(RemoteCommand::BackStep);
}

void RemoteAdaptor::TimeStamp() {
    _send(RemoteCommand::TimeStamp);
}

void RemoteAdaptor::FinishNext() {
    _send(RemoteCommand::FinishNext);
}

void RemoteAdaptor::Activate() {
    emit _service->activate_requested();
}

void RemoteAdaptor::Open(const QStringList& paths) {
    emit _service->open_requested(paths);
}

void RemoteAdaptor::_send(RemoteCommand command) {
    emit _service->command_received(command);
}

} // namespace orvalis
