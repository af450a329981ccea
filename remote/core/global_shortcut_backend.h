#pragma once

#include "base/remote_command.h"

#include <QDBusError>
#include <QObject>
#include <QString>

#include <map>
#include <vector>

namespace orvalis {

// One command bound to one key combination, and the text the user typed for it.
struct GlobalShortcutBinding {
    RemoteCommand command = RemoteCommand::PlayPause;
    QKeyCombination key;
    QString text;
};

// Keys that reach the program whatever window has the focus, through whatever the desktop
// offers (an X11 grab, KDE's kglobalaccel, the desktop portal). A back end reports a press
// and a release of each key, so a held key acts as a held pedal.
class GlobalShortcutBackend : public QObject {
    Q_OBJECT

public:
    // How long a desktop service is waited for. Every call is made without blocking, so a
    // service that holds its name and never answers leaves the window as it was, and its
    // keys are told refused after this.
    static constexpr int CALL_TIMEOUT_MS = 3000;

    using QObject::QObject;

    // Replaces every binding by these; what the desktop refuses is in refusals() once
    // bindings_applied is emitted (at once, or when the desktop has answered).
    virtual void set_bindings(const std::vector<GlobalShortcutBinding>& bindings) = 0;
    // "X11", "KDE", "portail": shown in the settings dialog.
    virtual QString name() const = 0;

    // The refused commands of the last set_bindings, with the reason in French.
    const std::map<RemoteCommand, QString>& refusals() const { return _refusals; }

signals:
    void pressed(orvalis::RemoteCommand command);
    void released(orvalis::RemoteCommand command);
    void bindings_applied();

protected:
    // Why a call failed, in French: "{who} ne répond pas" when it did not answer in time.
    static QString _call_failure(const QString& who, const QDBusError& error);
    // Each back end tells what the desktop refused as it binds.
    void _clear_refusals() { _refusals.clear(); }
    void _refuse(RemoteCommand command, const QString& reason) { _refusals[command] = reason; }

private:
    std::map<RemoteCommand, QString> _refusals;
};

} // namespace orvalis
