#pragma once

// Tests of the remote controls need a session bus of their own, and some an X server: the
// test program starts itself again inside dbus-run-session (and xvfb-run), so it never
// talks to the desktop of whoever runs it.

#include <QString>

namespace orvalis::test {

struct Isolation {
    bool x_server = false;
};

// Runs `body` inside the private session, or directly with missing_tool() set when a tool
// is missing. `body` makes the application and runs the tests.
int run_isolated(int argc, char** argv, Isolation isolation, int (*body)(int, char**));

// The tool that could not be found ("dbus-run-session", "xvfb-run"), empty when the
// session is private; a test that needs it skips with this name.
QString missing_tool();

// Runs a program to its end while the event loop goes on, so that the window under test
// can answer it on the bus; its exit code, or -1 when it could not start or timed out.
struct ToolResult {
    int code = -1;
    QString out;
    QString err;
};
ToolResult run_tool(const QString& program, const QStringList& arguments, int timeout_ms = 15000);

} // namespace orvalis::test

// Skips the calling test when the program could not start a session bus of its own.
#define ORVALIS_SKIP_WITHOUT_PRIVATE_BUS()                                                         \
    do {                                                                                           \
        if (!orvalis::test::missing_tool().isEmpty())                                              \
            QSKIP(qPrintable(orvalis::test::missing_tool() +                                       \
                             QStringLiteral(" manque : pas de bus de session privé")));            \
    } while (false)
