#pragma once

#include <QString>

namespace orvalis::test {

// Root writes into read-only folders all the same, so a test of such a folder runs again
// as the unprivileged user nobody: the given test function (and data row, "name:row") of
// the running test program, in a child process. Its exit code, or -1 when it could not be
// started as nobody; what it printed goes to `output`. Always -1 off Unix.
int run_as_nobody(const QString& test_function, QString& output);

// True when the process runs as root, for whom permissions do not bind.
bool running_as_root();

} // namespace orvalis::test
