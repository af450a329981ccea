/*
 * Answers the D-Bus root interface with fixed identity strings and turns Raise and Quit into
 * signals of the service, leaving the action to whoever is connected.
 */
#include "remote/core/mpris_root_adaptor.h"

#include "remote/core/mpris_service.h"

namespace orvalis {

MprisRootAdaptor::MprisRootAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), _service(service) {}

QString MprisRootAdaptor::identity() const {
    return QStringLiteral("Orvalis");
}

QString MprisRootAdaptor::desktop_entry() const {
    // The desktop file's name without its ".desktop" suffix, as the protocol asks.
    return QStringLiteral("io.github.brenwick.orvalis");
}

void MprisRootAdaptor::Raise() {
    emit _service->raise_requested();
}

void MprisRootAdaptor::Quit() {
    emit _service->quit_requested();
}

} // namespace orvalis
