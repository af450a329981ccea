/*
 * Filters the known options out of argv in one pass, moving the arguments it keeps down over the
 * gaps.
 */
#include "remote/remote_arguments.h"

#include <QLatin1String>

namespace orvalis {

RemoteArguments RemoteArguments::take(int& argc, char** argv) {
    RemoteArguments result;
    // The program name stays in place, so writing starts at index 1.
    int kept = argc > 0 ? 1 : 0;
    for (int i = 1; i < argc; ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--new-window")) {
            result.new_window = true;
            continue;
        }
        if (const auto command = remote_command_from_option(argument)) {
            // Repeating one command is accepted; two different ones set the error.
            if (result.command && *result.command != *command) {
                result.error = QStringLiteral("Une seule commande à la fois : %1 ou %2.")
                                   .arg(remote_command_option(*result.command), argument);
            }
            result.command = command;
            continue;
        }
        argv[kept++] = argv[i];
    }
    if (argc > 0) {
        argc = kept;
        // Keeps argv null-terminated at its new, possibly shorter, length.
        argv[argc] = nullptr;
    }
    return result;
}

} // namespace orvalis
