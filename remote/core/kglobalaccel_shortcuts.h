#pragma once

#include "remote/core/global_shortcut_backend.h"

#include <QDBusConnection>
#include <QString>

namespace orvalis {

// KDE's shortcut daemon over the session bus (org.kde.kglobalaccel): Plasma, Wayland
// included. The keys show in the desktop's own shortcut settings under "Orvalis".
class KGlobalAccelShortcuts : public GlobalShortcutBackend {
    Q_OBJECT

public:
    static const QString SERVICE;
    static const QString COMPONENT;

    explicit KGlobalAccelShortcuts(const QDBusConnection& bus, QObject* parent = nullptr);

    // Whether the daemon is on the bus.
    static bool available(const QDBusConnection& bus);

    void set_bindings(const std::vector<GlobalShortcutBinding>& bindings) override;
    QString name() const override { return QStringLiteral("KDE"); }

private slots:
    // Named as the daemon's signals; reached through QtDBus's own dispatch.
    void globalShortcutPressed(const QString& component, const QString& action, qlonglong time);
    void globalShortcutReleased(const QString& component, const QString& action, qlonglong time);

private:
    static QStringList _action_id(RemoteCommand command);
    void _listen();

    QDBusConnection _bus;
    bool _listening = false;
    bool _asking_component = false;
    // Each set_bindings counts here; the answers to an earlier one are moot.
    quint64 _round = 0;
};

} // namespace orvalis
