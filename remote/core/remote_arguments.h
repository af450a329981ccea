#pragma once

#include "base/remote_command.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace orvalis {

// The program's own options and arguments, taken out of the command line before the
// toolkit reads the rest: one remote command, or --new-window, and the folder or files to
// open; --help and --version.
struct RemoteArguments {
    std::optional<RemoteCommand> command;
    bool new_window = false;
    bool help = false;
    bool version = false;
    // The folder or files given, made absolute, in order.
    QStringList paths;
    // Set when the command line cannot be followed (two commands, an unknown option, an
    // argument a command does not take, a path that is not there); the French text to
    // print, and the program ends with 2.
    QString error;

    // Removes what it knows from argv, in place, and lowers argc to match; the toolkit's
    // own options (-platform offscreen, -style fusion…) stay for it, in order.
    static RemoteArguments take(int& argc, char** argv);

    // What --help prints.
    static QString usage();
};

} // namespace orvalis
