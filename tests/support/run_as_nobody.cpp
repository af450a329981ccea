/*
 * Runs one test function of this program again in a child process that gives up root rights before
 * it starts. Exit code 77 is reserved for the child failing to do so, and is reported as -1.
 */
#include "support/run_as_nobody.h"

#include <QCoreApplication>
#include <QProcess>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <unistd.h>
#endif

namespace orvalis::test {

bool running_as_root() {
#ifdef Q_OS_UNIX
    return geteuid() == 0;
#else
    return false;
#endif
}

int run_as_nobody(const QString& test_function, QString& output) {
#ifdef Q_OS_UNIX
    constexpr uid_t NOBODY = 65534;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), QStringLiteral("/tmp"));
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.setChildProcessModifier([] {
        // Groups go first, because after setuid the process may no longer change them. _exit
        // leaves the forked child without running the parent's exit handlers.
        if (setgroups(0, nullptr) != 0 || setgid(NOBODY) != 0 || setuid(NOBODY) != 0)
            _exit(77);
    });
    child.start(QCoreApplication::applicationFilePath(), {test_function});
    if (!child.waitForStarted(20000)) {
        output = child.errorString();
        return -1;
    }
    child.waitForFinished(300000);
    output = QString::fromLocal8Bit(child.readAll());
    if (child.exitStatus() == QProcess::NormalExit && child.exitCode() == 77) {
        output = QStringLiteral("could not drop root rights");
        return -1;
    }
    // A crash counts as 1, a failed test, since -1 means it never ran as nobody.
    return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
#else
    Q_UNUSED(test_function);
    output = QStringLiteral("no user nobody here");
    return -1;
#endif
}

} // namespace orvalis::test
