/*
 * Asks the desktop portal for system-wide keys and turns its signals into pressed and released
 * commands. set_bindings drops the old session and starts a chain: _create_session, then
 * _session_response, which stores the session handle and calls _bind, then _bind_response, which
 * compares what was granted with what was asked. Both calls get their result later, in a Response
 * signal on a request path built from a fresh token. A chain that ends, granted or refused, emits
 * bindings_applied.
 */
#include "remote/core/portal_shortcuts.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusReply>
#include <QDBusVariant>
#include <QList>
#include <QStringList>

namespace orvalis {

namespace {

const QString SERVICE = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PATH = QStringLiteral("/org/freedesktop/portal/desktop");
const QString INTERFACE = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString REQUEST_INTERFACE = QStringLiteral("org.freedesktop.portal.Request");

// One entry of the portal's a(sa{sv}) shortcut lists.
struct PortalShortcut {
    QString id;
    QVariantMap properties;
};

// The structure markers make the id and the map one (sa{sv}) entry; without them they would go out
// as two loose values.
QDBusArgument& operator<<(QDBusArgument& argument, const PortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

// Must read the fields in the order operator<< writes them.
const QDBusArgument& operator>>(const QDBusArgument& argument, PortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}

// There is no default label, so a compiler with switch warnings can point out a command added
// without a text; such a value would get an empty description.
QString description(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        return QStringLiteral("Orvalis : lecture / pause");
    case RemoteCommand::Back:
        return QStringLiteral("Orvalis : reculer");
    case RemoteCommand::Forward:
        return QStringLiteral("Orvalis : avancer");
    case RemoteCommand::BackStep:
        return QStringLiteral("Orvalis : petit recul");
    case RemoteCommand::TimeStamp:
        return QStringLiteral("Orvalis : horodatage");
    case RemoteCommand::FinishNext:
        return QStringLiteral("Orvalis : terminer et suivante");
    case RemoteCommand::Play:
        return QStringLiteral("Orvalis : lecture");
    case RemoteCommand::Pause:
        return QStringLiteral("Orvalis : pause");
    }
    return {};
}

} // namespace

} // namespace orvalis

// The macro specializes a Qt template, so it stands at global scope between two halves of the
// namespace, with the type named in full.
Q_DECLARE_METATYPE(orvalis::PortalShortcut)

namespace orvalis {

PortalShortcuts::PortalShortcuts(const QDBusConnection& bus, QObject* parent)
    : GlobalShortcutBackend(parent), _bus(bus) {
    // Both the entry and its list are registered before any call: QtDBus could not marshal the
    // shortcut list sent by _bind otherwise.
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

PortalShortcuts::~PortalShortcuts() {
    _close_session();
}

bool PortalShortcuts::available(const QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    // Reading a property of GlobalShortcuts shows that this interface answers, not only that a
    // portal is running; the version itself is not looked at. The call blocks the caller for up to
    // 2000 ms.
    QDBusMessage get = QDBusMessage::createMethodCall(
        SERVICE, PATH, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << INTERFACE << QStringLiteral("version");
    const QDBusReply<QDBusVariant> reply = bus.call(get, QDBus::Block, 2000);
    return reply.isValid();
}

// Builds the portal's trigger notation, modifiers first in a fixed order: Ctrl+Shift+F5 gives
// "CTRL+SHIFT+F5" and Meta+A gives "LOGO+a". Letters are lower case because Shift is written as a
// modifier.
QString PortalShortcuts::trigger_text(QKeyCombination key) {
    QStringList parts;
    const Qt::KeyboardModifiers modifiers = key.keyboardModifiers();
    if (modifiers & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (modifiers & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (modifiers & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (modifiers & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    const Qt::Key k = key.key();
    QString name;
    // The ranges rely on Qt numbering these keys consecutively: Key_F5 - Key_F1 + 1 is 5, and
    // Key_C lies 2 after Key_A, which gives "c".
    if (k >= Qt::Key_F1 && k <= Qt::Key_F35)
        name = QStringLiteral("F%1").arg(k - Qt::Key_F1 + 1);
    else if (k >= Qt::Key_A && k <= Qt::Key_Z)
        name = QChar(static_cast<char16_t>(u'a' + (k - Qt::Key_A)));
    else if (k >= Qt::Key_0 && k <= Qt::Key_9)
        name = QChar(static_cast<char16_t>(u'0' + (k - Qt::Key_0)));
    else if (k == Qt::Key_Space)
        name = QStringLiteral("space");
    else if (k == Qt::Key_MediaPlay || k == Qt::Key_MediaTogglePlayPause)
        name = QStringLiteral("XF86AudioPlay");
    else if (k == Qt::Key_MediaPause)
        name = QStringLiteral("XF86AudioPause");
    else if (k == Qt::Key_MediaNext)
        name = QStringLiteral("XF86AudioNext");
    else if (k == Qt::Key_MediaPrevious)
        name = QStringLiteral("XF86AudioPrev");
    else if (k == Qt::Key_Pause)
        name = QStringLiteral("Pause");
    // Modifiers alone are no trigger, so an unlisted key gives an empty string even with Ctrl
    // held, and _bind then sends no preference.
    if (name.isEmpty())
        return {};
    parts << name;
    return parts.join(QLatin1Char('+'));
}

// Works out where the portal will place the request object for a token. Unique name ":1.42" loses
// its colon and has its dots replaced, so token "orvalis1" gives ".../request/1_42/orvalis1".
QString PortalShortcuts::_request_path(const QString& token) const {
    QString sender = _bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    return QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
}

void PortalShortcuts::set_bindings(const std::vector<GlobalShortcutBinding>& bindings) {
    // Raised first, so a call still pending for earlier bindings finds another round when it fails
    // and cannot refuse the new ones.
    ++_round;
    _bindings = bindings;
    _clear_refusals();
    // A session binds once: new keys need a new one.
    _close_session();
    if (_bindings.empty()) {
        emit bindings_applied();
        return;
    }
    _create_session();
}

void PortalShortcuts::_create_session() {
    const QString token = QStringLiteral("orvalis%1").arg(++_tokens);
    // Subscribed before the call is sent: the portal may answer at once, and a Response emitted
    // before the subscription would be lost.
    _bus.connect(SERVICE, _request_path(token), REQUEST_INTERFACE, QStringLiteral("Response"), this,
                 SLOT(_session_response(uint, QVariantMap)));
    QDBusMessage create =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("CreateSession"));
    create << QVariantMap{{QStringLiteral("handle_token"), token},
                          {QStringLiteral("session_handle_token"), token}};
    _when_refused(_bus.asyncCall(create, CALL_TIMEOUT_MS), QStringLiteral("la session"));
}

// Watches only for the call itself failing; success is ignored here because the outcome comes in
// the Response signal. The "what" text goes into the message shown for a refusal.
void PortalShortcuts::_when_refused(const QDBusPendingCall& pending, const QString& what) {
    auto* watcher = new QDBusPendingCallWatcher(pending, this);
    const quint64 round = _round;
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, round, what](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (round != _round || !call->isError())
                    return;
                const QDBusError error = call->error();
                const QString reason = _call_failure(QStringLiteral("le portail"), error);
                // No answer is not a refusal, so the three timeout-like errors use the wording of
                // _call_failure, while the others quote the portal's own message.
                _refuse_all(
                    error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
                            error.type() == QDBusError::TimedOut
                        ? reason
                        : QStringLiteral("le portail refuse %1 (%2)").arg(what, error.message()));
            });
}

void PortalShortcuts::_session_response(uint response, const QVariantMap& results) {
    // Zero is the portal's code for success; other codes mean the request was cancelled or ended
    // otherwise.
    if (response != 0) {
        _refuse_all(QStringLiteral("le bureau a refusé les raccourcis"));
        return;
    }
    _session = results.value(QStringLiteral("session_handle")).toString();
    // These signals come from the portal object, not from the session, so one subscription also
    // serves later sessions; the slots tell them apart by path.
    if (!_listening) {
        _bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Activated"), this,
                     SLOT(Activated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        _bus.connect(SERVICE, PATH, INTERFACE, QStringLiteral("Deactivated"), this,
                     SLOT(Deactivated(QDBusObjectPath, QString, qulonglong, QVariantMap)));
        _listening = true;
    }
    _bind();
}

// Sends all the bindings in a single call. The command's name serves as the shortcut id, which
// _bind_response and the key slots match against.
void PortalShortcuts::_bind() {
    QList<PortalShortcut> shortcuts;
    for (const GlobalShortcutBinding& binding : _bindings) {
        QVariantMap properties{{QStringLiteral("description"), description(binding.command)}};
        // A key the portal has no name for is left for the user to choose in its dialog.
        if (const QString trigger = trigger_text(binding.key); !trigger.isEmpty())
            properties.insert(QStringLiteral("preferred_trigger"), trigger);
        shortcuts.append({remote_command_name(binding.command), properties});
    }
    const QString token = QStringLiteral("orvalis%1").arg(++_tokens);
    _bus.connect(SERVICE, _request_path(token), REQUEST_INTERFACE, QStringLiteral("Response"), this,
                 SLOT(_bind_response(uint, QVariantMap)));
    QDBusMessage bind =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("BindShortcuts"));
    // The handle is kept as a string but must travel as an object path, because D-Bus matches
    // arguments by type.
    bind << QVariant::fromValue(QDBusObjectPath(_session)) << QVariant::fromValue(shortcuts)
         << QString() << QVariantMap{{QStringLiteral("handle_token"), token}};
    _when_refused(_bus.asyncCall(bind, CALL_TIMEOUT_MS), QStringLiteral("les raccourcis"));
}

void PortalShortcuts::_bind_response(uint response, const QVariantMap& results) {
    if (response != 0) {
        _refuse_all(QStringLiteral("le bureau a refusé les raccourcis"));
        return;
    }
    QList<PortalShortcut> bound;
    const QVariant value = results.value(QStringLiteral("shortcuts"));
    // QtDBus delivers the nested list still marshalled, so it is extracted by hand. If it is
    // absent, "bound" stays empty and each binding is refused below.
    if (value.canConvert<QDBusArgument>())
        value.value<QDBusArgument>() >> bound;
    // Success may be partial: with three keys asked and two ids returned, only the third command
    // is refused.
    for (const GlobalShortcutBinding& binding : _bindings) {
        bool found = false;
        for (const PortalShortcut& shortcut : bound)
            found = found || shortcut.id == remote_command_name(binding.command);
        if (!found)
            _refuse(binding.command,
                    QStringLiteral("%1 n'a pas été accordé par le bureau").arg(binding.text));
    }
    emit bindings_applied();
}

void PortalShortcuts::Activated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                const QVariantMap&) {
    // Drops events of any session but the current one, such as a key pressed just before the
    // bindings were replaced.
    if (session.path() != _session)
        return;
    // An id that names no command is ignored.
    if (const auto command = remote_command_from_name(id))
        emit pressed(*command);
}

// A release that arrives after its session was replaced is dropped too, so a press is not certain
// to be followed by a release.
void PortalShortcuts::Deactivated(const QDBusObjectPath& session, const QString& id, qulonglong,
                                  const QVariantMap&) {
    if (session.path() != _session)
        return;
    if (const auto command = remote_command_from_name(id))
        emit released(*command);
}

void PortalShortcuts::_close_session() {
    if (_session.isEmpty())
        return;
    // Sent without waiting for a reply, so neither the destructor nor set_bindings is held up.
    _bus.call(QDBusMessage::createMethodCall(SERVICE, _session,
                                             QStringLiteral("org.freedesktop.portal.Session"),
                                             QStringLiteral("Close")),
              QDBus::NoBlock);
    // Emptied so that a second close does nothing and late key events no longer match.
    _session.clear();
}

// Gives every current binding the same reason; bindings_applied comes last, once all the refusals
// are recorded.
void PortalShortcuts::_refuse_all(const QString& reason) {
    for (const GlobalShortcutBinding& binding : _bindings)
        _refuse(binding.command, reason);
    emit bindings_applied();
}

} // namespace orvalis
