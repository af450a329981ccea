/*
 * Turns the key texts of the settings into bindings and hands them to one back end, whose signals
 * it passes on. The first apply that enables shortcuts runs _make_backend, which examines the
 * session and lets choose decide. Texts that cannot be bound are kept in _unreadable, and
 * refusals() joins them with the back end's own refusals.
 */
#include "remote/ui/global_shortcuts.h"

#include "remote/core/global_shortcut_backend.h"
#include "remote/core/kglobalaccel_shortcuts.h"
#include "remote/core/portal_shortcuts.h"
#ifdef ORVALIS_HAVE_XCB
#include "remote/ui/x11_shortcuts.h"
#endif

#include <QDBusConnection>
#include <QGuiApplication>
#include <QKeySequence>

#include <vector>

namespace orvalis {

// The order matters: a plain X11 session takes the grab whatever else is offered, and KDE comes
// before the portal. With xcb inside a Wayland session (true, true, false, false) the grab is the
// last resort; without xcb the same case gives None.
GlobalShortcuts::Backend GlobalShortcuts::choose(bool x11_platform, bool wayland_session, bool kde,
                                                 bool portal) {
    if (x11_platform && !wayland_session)
        return Backend::X11;
    if (kde)
        return Backend::KDE;
    if (portal)
        return Backend::Portal;
    return x11_platform ? Backend::X11 : Backend::None;
}

GlobalShortcuts::GlobalShortcuts(QObject* parent) : QObject(parent) {}

GlobalShortcuts::~GlobalShortcuts() = default;

void GlobalShortcuts::_make_backend() {
    // Set even if nothing is found, so the desktop is examined once and the signals below are
    // connected once.
    _looked = true;
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    const bool wayland = qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") ||
                         !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    // The desktop's services are asked only when the choice depends on them: a portal
    // that holds its name and does not answer costs its wait.
    const bool x11_session = x11 && !wayland;
    const bool kde = !x11_session && KGlobalAccelShortcuts::available(bus);
    const bool portal = !x11_session && !kde && PortalShortcuts::available(bus);
    switch (choose(x11, wayland, kde, portal)) {
    case Backend::X11:
#ifdef ORVALIS_HAVE_XCB
        // May return null, as may a build without XCB leave _backend; apply then reports every
        // readable key as refused.
        _backend = X11Shortcuts::create(this);
#endif
        break;
    case Backend::KDE:
        _backend = new KGlobalAccelShortcuts(bus, this);
        break;
    case Backend::Portal:
        _backend = new PortalShortcuts(bus, this);
        break;
    case Backend::None:
        break;
    }
    if (_backend == nullptr)
        return;
    connect(_backend, &GlobalShortcutBackend::pressed, this, &GlobalShortcuts::pressed);
    connect(_backend, &GlobalShortcutBackend::released, this, &GlobalShortcuts::released);
    connect(_backend, &GlobalShortcutBackend::bindings_applied, this, &GlobalShortcuts::applied);
}

void GlobalShortcuts::apply(bool enabled, const std::map<RemoteCommand, QString>& keys) {
    _unreadable.clear();
    // Nothing was ever bound, so switching off need not look for a back end.
    if (!enabled && _backend == nullptr) {
        emit applied();
        return;
    }
    if (!_looked)
        _make_backend();
    std::vector<GlobalShortcutBinding> bindings;
    if (enabled) {
        for (const auto& [command, text] : keys) {
            if (text.trimmed().isEmpty())
                continue;
            const QKeySequence sequence(text, QKeySequence::PortableText);
            // A sequence can hold several steps: "Ctrl+K, Ctrl+P" has a count of 2 and is refused,
            // as a global shortcut is a single combination.
            if (sequence.count() != 1 || sequence[0].key() == Qt::Key_unknown) {
                _unreadable[command] = QStringLiteral("« %1 » n'est pas un raccourci").arg(text);
                continue;
            }
            bindings.push_back({command, sequence[0], sequence.toString()});
        }
    }
    if (_backend == nullptr) {
        if (enabled) {
            for (const GlobalShortcutBinding& binding : bindings)
                _unreadable[binding.command] =
                    QStringLiteral("le bureau n'offre pas de raccourcis globaux");
        }
        emit applied();
        return;
    }
    // When disabled, the list is empty, which replaces the earlier bindings with none.
    _backend->set_bindings(bindings);
}

QString GlobalShortcuts::backend_name() const {
    return _backend != nullptr ? _backend->name() : QString();
}

std::map<RemoteCommand, QString> GlobalShortcuts::refusals() const {
    std::map<RemoteCommand, QString> all = _unreadable;
    if (_backend != nullptr) {
        // A command reaches the back end only if its text was readable, so the two sources
        // complement each other.
        for (const auto& [command, reason] : _backend->refusals())
            all[command] = reason;
    }
    return all;
}

} // namespace orvalis
