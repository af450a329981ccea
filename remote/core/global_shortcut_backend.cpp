/*
 * Words a failed D-Bus call for the user, telling a service that stayed silent from one that
 * returned an error.
 */
#include "remote/core/global_shortcut_backend.h"

namespace orvalis {

QString GlobalShortcutBackend::_call_failure(const QString& who, const QDBusError& error) {
    // Qt reports a missing answer under several error types.
    if (error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
        error.type() == QDBusError::TimedOut)
        return QStringLiteral("%1 ne répond pas").arg(who);
    return QStringLiteral("%1 n'a pas répondu (%2)").arg(who, error.message());
}

} // namespace orvalis
