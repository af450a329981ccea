#pragma once

#include "remote/core/global_shortcut_backend.h"

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QString>
#include <QVariantMap>

#include <vector>

namespace orvalis {

// The desktop portal's GlobalShortcuts interface (xdg-desktop-portal 1.16 and a back end
// that offers it): the desktop may ask the user to confirm or change the keys, and says
// which it bound.
class PortalShortcuts : public GlobalShortcutBackend {
    Q_OBJECT

public:
    explicit PortalShortcuts(const QDBusConnection& bus, QObject* parent = nullptr);
    ~PortalShortcuts() override;

    // Whether the portal offers the interface.
    static bool available(const QDBusConnection& bus);
    // "CTRL+SHIFT+F9": a key combination as the portal's preferred trigger.
    static QString trigger_text(QKeyCombination key);

    void set_bindings(const std::vector<GlobalShortcutBinding>& bindings) override;
    QString name() const override { return QStringLiteral("portail"); }

private slots:
    // Reached through QtDBus's own dispatch; Activated and Deactivated keep the names of
    // the portal's signals.
    void _session_response(uint response, const QVariantMap& results);
    void _bind_response(uint response, const QVariantMap& results);
    void Activated(const QDBusObjectPath& session, const QString& id, qulonglong time,
                   const QVariantMap& options);
    void Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong time,
                     const QVariantMap& options);

private:
    // The path the portal will answer on for this token, known before the call.
    QString _request_path(const QString& token) const;
    void _create_session();
    void _bind();
    void _close_session();
    void _refuse_all(const QString& reason);
    // Refuses every key when the call fails or is not answered in time.
    void _when_refused(const QDBusPendingCall& pending, const QString& what);

    QDBusConnection _bus;
    QString _session;
    std::vector<GlobalShortcutBinding> _bindings;
    quint64 _tokens = 0;
    // Each set_bindings counts here; the failures of an earlier one are moot.
    quint64 _round = 0;
    bool _listening = false;
};

} // namespace orvalis
