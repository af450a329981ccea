#pragma once

#include "base/remote_command.h"

#include <QObject>
#include <QString>

#include <map>

namespace orvalis {

class GlobalShortcutBackend;

// The global shortcuts of the settings, through the back end the desktop offers, chosen
// when they are first switched on: an X11 grab under X11, KDE's daemon or the desktop
// portal under Wayland. Nothing is grabbed while they are off.
class GlobalShortcuts : public QObject {
    Q_OBJECT

public:
    enum class Backend { None, X11, KDE, Portal };
    // The platform as data, so every branch can be tested: the X11 grab serves an X11
    // session; under Wayland it only sees keys while an XWayland window has the focus, so
    // the desktop's own services come first there.
    static Backend choose(bool x11_platform, bool wayland_session, bool kde, bool portal);

    explicit GlobalShortcuts(QObject* parent = nullptr);
    ~GlobalShortcuts() override;

    // Binds the key texts ("F9", "Ctrl+Alt+P"); empty texts bind nothing, and `enabled`
    // false lets every key go.
    void apply(bool enabled, const std::map<RemoteCommand, QString>& keys);

    // "X11", "KDE", "portail"; empty while none is in use or none is offered.
    QString backend_name() const;
    // The refused commands of the last apply, with the reason in French.
    std::map<RemoteCommand, QString> refusals() const;

signals:
    void pressed(orvalis::RemoteCommand command);
    void released(orvalis::RemoteCommand command);
    // The desktop has answered the last apply.
    void applied();

private:
    void _make_backend();

    GlobalShortcutBackend* _backend = nullptr;
    bool _looked = false;
    std::map<RemoteCommand, QString> _unreadable;
};

} // namespace orvalis
