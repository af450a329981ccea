#pragma once

#include "base/remote_command.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QVariantList>

namespace orvalis {

// The other end of RemoteService: what a second start of the program does.
class RemoteClient {
public:
    // How long a window that does not answer is waited for.
    static constexpr int CALL_TIMEOUT_MS = 3000;

    explicit RemoteClient(const QDBusConnection& bus);

    // False when no window runs (or no session bus is there) or it did not answer.
    bool send(RemoteCommand command);
    // Brings the running window forward; false when there is none.
    bool activate();
    // Hands the running window a folder or files to open, and brings it forward.
    bool open(const QStringList& paths);
    // Takes the window's name for this process before the window exists, so that two
    // starts at once still make one window; false when another process holds it.
    bool claim();

    // "Aucune fenêtre d'Orvalis n'est ouverte…": what the command line prints.
    static QString no_window_message(RemoteCommand command);

private:
    bool _call(const QString& method, const QVariantList& arguments = {});

    QDBusConnection _bus;
};

} // namespace orvalis
