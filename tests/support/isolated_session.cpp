/*
 * Restarts the test program inside a private session and runs helper programs without stopping the
 * event loop. run_isolated() is passed twice: the first pass sets a marker in the environment and
 * replaces the process, the second finds the marker and calls the body. The environment also
 * carries the name of a missing tool to missing_tool().
 */
#include "support/isolated_session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace orvalis::test {

namespace {

const char* const ISOLATED = "ORVALIS_TEST_ISOLATED";
const char* const MISSING = "ORVALIS_TEST_MISSING_TOOL";

} // namespace

QString missing_tool() {
    return qEnvironmentVariable(MISSING);
}

int run_isolated(int argc, char** argv, Isolation isolation, int (*body)(int, char**)) {
    if (qEnvironmentVariableIsSet(ISOLATED))
        return body(argc, argv);
    QStringList tools{QStringLiteral("dbus-run-session")};
    if (isolation.x_server)
        tools.prepend(QStringLiteral("xvfb-run"));
    for (const QString& tool : tools) {
        if (QStandardPaths::findExecutable(tool).isEmpty()) {
            qputenv(MISSING, tool.toUtf8());
            return body(argc, argv);
        }
    }
    // These arrays own the bytes that args points into, so they must live until execvp. With an X
    // server the line reads xvfb-run, its options, dbus-run-session, --, then the program and its
    // own arguments.
    std::vector<QByteArray> words;
    if (isolation.x_server) {
        // -a: the first free display; the screen deep enough for Qt's xcb back end.
        words = {"xvfb-run", "-a", "-s", "-screen 0 1280x1024x24"};
        qputenv("QT_QPA_PLATFORM", "xcb");
    }
    words.insert(words.end(), {"dbus-run-session", "--"});
    for (int i = 0; i < argc; ++i)
        words.emplace_back(argv[i]);
    qputenv(ISOLATED, "1");
    std::vector<char*> args;
    for (QByteArray& word : words)
        args.push_back(word.data());
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // execvp returns only when it failed, so from here the process is still outside the private
    // session: the marker comes off and the body runs with the tool reported missing.
    qputenv(MISSING, args[0]);
    qunsetenv(ISOLATED);
    return body(argc, argv);
}

ToolResult run_tool(const QString& program, const QStringList& arguments, int timeout_ms) {
    QProcess process;
    process.start(program, arguments);
    ToolResult result;
    if (!process.waitForStarted(5000))
        return result;
    if (!QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, timeout_ms)) {
        process.kill();
        process.waitForFinished(2000);
        // After a timeout the code stays -1 and both texts stay empty; a crash, below, also gives
        // -1 but keeps what was printed.
        return result;
    }
    result.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace orvalis::test
