/*
 * Gives each remote command two spellings, the settings name and the command-line option derived
 * from it. Both reverse lookups walk REMOTE_COMMANDS and compare with the generated text, so a
 * command left out of that array could be named but not recognised.
 */
#include "base/remote_command.h"

namespace orvalis {

QString remote_command_name(RemoteCommand command) {
    switch (command) {
    case RemoteCommand::PlayPause:
        return QStringLiteral("play_pause");
    case RemoteCommand::Play:
        return QStringLiteral("play");
    case RemoteCommand::Pause:
        return QStringLiteral("pause");
    case RemoteCommand::Back:
        return QStringLiteral("back");
    case RemoteCommand::Forward:
        return QStringLiteral("forward");
    case RemoteCommand::BackStep:
        return QStringLiteral("back_step");
    case RemoteCommand::TimeStamp:
        return QStringLiteral("timestamp");
    case RemoteCommand::FinishNext:
        return QStringLiteral("finish_next");
    }
    return {};
}

std::optional<RemoteCommand> remote_command_from_name(QStringView name) {
    for (const RemoteCommand command : REMOTE_COMMANDS) {
        if (name == remote_command_name(command))
            return command;
    }
    return std::nullopt;
}

// BackStep: "back_step" becomes "--back-step".
QString remote_command_option(RemoteCommand command) {
    return QStringLiteral("--") +
           remote_command_name(command).replace(QLatin1Char('_'), QLatin1Char('-'));
}

// The match is exact: "--back_step", or the name without its dashes, gives no value.
std::optional<RemoteCommand> remote_command_from_option(QStringView option) {
    for (const RemoteCommand command : REMOTE_COMMANDS) {
        if (option == remote_command_option(command))
            return command;
    }
    return std::nullopt;
}

} // namespace orvalis
