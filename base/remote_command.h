#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace orvalis {

// What a remote (the command line, a global shortcut) asks of the running window.
enum class RemoteCommand { PlayPause, Play, Pause, Back, Forward, BackStep, TimeStamp, FinishNext };

constexpr std::array<RemoteCommand, 8> REMOTE_COMMANDS{
    RemoteCommand::PlayPause, RemoteCommand::Play,      RemoteCommand::Pause,
    RemoteCommand::Back,      RemoteCommand::Forward,   RemoteCommand::BackStep,
    RemoteCommand::TimeStamp, RemoteCommand::FinishNext};

// The commands a global shortcut can be given, in the order the settings dialog lists them.
constexpr std::array<RemoteCommand, 6> SHORTCUT_COMMANDS{
    RemoteCommand::PlayPause, RemoteCommand::Back,      RemoteCommand::Forward,
    RemoteCommand::BackStep,  RemoteCommand::TimeStamp, RemoteCommand::FinishNext};

// "play_pause": the name in the settings file.
QString remote_command_name(RemoteCommand command);
std::optional<RemoteCommand> remote_command_from_name(QStringView name);
// "--play-pause": the command-line option.
QString remote_command_option(RemoteCommand command);
std::optional<RemoteCommand> remote_command_from_option(QStringView option);

} // namespace orvalis
