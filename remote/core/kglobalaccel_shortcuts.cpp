/*
 * Binds the program's commands to global keys through KDE's kglobalaccel service over D-Bus, and
 * turns its press and release signals back into commands. set_bindings() registers each command
 * and sets its keys with asynchronous calls, then _listen() subscribes to the component's signals.
 * Answers are matched to their set_bindings() call by _round, so those of an earlier call change
 * nothing. bindings_applied goes out when the last awaited answer of the current round is in.
 */
#include "remote/core/kglobalaccel_shortcuts.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>
#include <QList>

#include <memory>

namespace orvalis {

const QString KGlobalAccelShortcuts::SERVICE = QStringLiteral("org.kde.kglobalaccel");
// Registration, the getComponent query and the filter in both signal slots must use this same id,
// or key presses are dropped.
const QString KGlobalAccelShortcuts::COMPONENT = QStringLiteral("io.github.brenwick.orvalis");

namespace {

const QString PATH = QStringLiteral("/kglobalaccel");
const QString INTERFACE = QStringLiteral("org.kde.KGlobalAccel");
const QString COMPONENT_INTERFACE = QStringLiteral("org.kde.kglobalaccel.Component");
// setShortcut flags: the action exists now, and the given keys replace any saved ones.
constexpr uint SET_PRESENT = 2;
// Both flags together go out as 6. They are uint because D-Bus matches a call by its argument
// types.
constexpr uint NO_AUTOLOADING = 4;

// The switch has no default, so a compiler can warn when a new command lacks a label; a value
// outside the enum gives an empty string.
QString friendly_name(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        return QStringLiteral("Lecture / Pause");
    case RemoteCommand::Play:
        return QStringLiteral("Lecture");
    case RemoteCommand::Pause:
        return QStringLiteral("Pause");
    case RemoteCommand::Back:
        return QStringLiteral("Reculer");
    case RemoteCommand::Forward:
        return QStringLiteral("Avancer");
    case RemoteCommand::BackStep:
        return QStringLiteral("Petit recul");
    case RemoteCommand::TimeStamp:
        return QStringLiteral("Horodatage");
    case RemoteCommand::FinishNext:
        return QStringLiteral("Terminer et suivante");
    }
    return {};
}

} // namespace

KGlobalAccelShortcuts::KGlobalAccelShortcuts(const QDBusConnection& bus, QObject* parent)
    : GlobalShortcutBackend(parent), _bus(bus) {}

bool KGlobalAccelShortcuts::available(const QDBusConnection& bus) {
    // The order matters: interface() is null on a bus that is not connected. If the query itself
    // fails, value() is false and the service counts as absent.
    return bus.isConnected() && bus.interface() != nullptr &&
           bus.interface()->isServiceRegistered(SERVICE).value();
}

// Gives the component's id, the action's id, then the readable name of each. The action's id is
// the command's name, which the signal slots turn back into a command, so both conversions must
// agree.
QStringList KGlobalAccelShortcuts::_action_id(RemoteCommand command) {
    return {COMPONENT, remote_command_name(command), QStringLiteral("Orvalis"),
            friendly_name(command)};
}

void KGlobalAccelShortcuts::set_bindings(const std::vector<GlobalShortcutBinding>& bindings) {
    _clear_refusals();
    const quint64 round = ++_round;
    // The answers still to come for this round; the last one tells the window.
    auto waiting = std::make_shared<int>(0);
    auto one_answered = [this, round, waiting] {
        // With two commands awaited the count goes from 2 to 1 to 0, and only the second answer
        // emits. Sharing the counter keeps it alive after set_bindings() returns, and each round
        // has its own.
        if (round == _round && --*waiting == 0)
            emit bindings_applied();
    };
    // Every command the window knows is given its keys, none for those left empty.
    for (const RemoteCommand command : SHORTCUT_COMMANDS) {
        QList<int> keys;
        QString text;
        for (const GlobalShortcutBinding& binding : bindings) {
            if (binding.command == command) {
                keys.append(binding.key.toCombined());
                text = binding.text;
            }
        }
        // In order on the one connection: the action exists before its keys are set.
        QDBusMessage do_register =
            QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("doRegister"));
        do_register << _action_id(command);
        _bus.asyncCall(do_register, CALL_TIMEOUT_MS);
        QDBusMessage set =
            QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("setShortcut"));
        set << _action_id(command) << QVariant::fromValue(keys) << (SET_PRESENT | NO_AUTOLOADING);
        const QDBusPendingCall pending = _bus.asyncCall(set, CALL_TIMEOUT_MS);
        // The call with no keys has already been sent, which takes away keys set earlier; only its
        // answer is not waited for.
        if (keys.isEmpty())
            continue;
        ++*waiting;
        auto* watcher = new QDBusPendingCallWatcher(pending, this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, round, command, keys, text, one_answered](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    // An answer from an earlier round must not add a refusal to the list the newer
                    // round has cleared.
                    if (round != _round)
                        return;
                    const QDBusPendingReply<QList<int>> reply = *call;
                    // The reply lists the keys the service granted, so a call can succeed and
                    // still not include the key asked for, which is then reported as taken.
                    if (reply.isError())
                        _refuse(command, _call_failure(QStringLiteral("KDE"), reply.error()));
                    else if (!reply.value().contains(keys.first()))
                        _refuse(
                            command,
                            QStringLiteral("%1 est déjà pris par un autre programme").arg(text));
                    one_answered();
                });
    }
    _listen();
    // With no keys at all there is no answer to wait for, so the signal is sent here. Otherwise
    // the count is still above zero, as answers are delivered later by the event loop.
    if (*waiting == 0)
        emit bindings_applied();
}

void KGlobalAccelShortcuts::_listen() {
    // Each set_bindings() comes through here, so this prevents a second subscription, which would
    // deliver every press twice, and a second query while one is pending.
    if (_listening || _asking_component)
        return;
    QDBusMessage get =
        QDBusMessage::createMethodCall(SERVICE, PATH, INTERFACE, QStringLiteral("getComponent"));
    get << COMPONENT;
    _asking_component = true;
    auto* watcher = new QDBusPendingCallWatcher(_bus.asyncCall(get, CALL_TIMEOUT_MS), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                // Lowered before the error check, or one failed query would block all later
                // attempts.
                _asking_component = false;
                const QDBusPendingReply<QDBusObjectPath> component = *call;
                if (component.isError())
                    return; // asked again at the next set_bindings
                // Signals of another program can only be received through QtDBus's slot
                // dispatch.
                const QString path = component.value().path();
                // The slots are looked up by their text signature at run time, so renaming one or
                // changing its parameters makes the connection fail without a compile error.
                const bool pressed_ok = _bus.connect(
                    SERVICE, path, COMPONENT_INTERFACE, QStringLiteral("globalShortcutPressed"),
                    this, SLOT(globalShortcutPressed(QString, QString, qlonglong)));
                const bool released_ok = _bus.connect(
                    SERVICE, path, COMPONENT_INTERFACE, QStringLiteral("globalShortcutReleased"),
                    this, SLOT(globalShortcutReleased(QString, QString, qlonglong)));
                _listening = pressed_ok && released_ok;
            });
}

void KGlobalAccelShortcuts::globalShortcutPressed(const QString& component, const QString& action,
                                                  qlonglong) {
    if (component != COMPONENT)
        return;
    // An action name that matches no command is ignored.
    if (const auto command = remote_command_from_name(action))
        emit pressed(*command);
}

void KGlobalAccelShortcuts::globalShortcutReleased(const QString& component, const QString& action,
                                                   qlonglong) {
    if (component != COMPONENT)
        return;
    if (const auto command = remote_command_from_name(action))
        emit released(*command);
}

} // namespace orvalis
