#pragma once

#include "base/remote_command.h"

#include <QString>

#include <optional>

namespace orvalis {

// The program's own options, taken out of the command line before the toolkit reads the
// rest: one remote command, or --new-window.
struct RemoteArguments {
    std::optional<RemoteCommand> command;
    bool new_window = false;
    // Set when the options cannot be followed (two commands); the French text to print.
    QString error;

    // Removes the options it knows from argv, in place, and lowers argc to match; every
    // other argument stays for the toolkit, in order.
    static RemoteArguments take(int& argc, char** argv);
};

} // namespace orvalis
