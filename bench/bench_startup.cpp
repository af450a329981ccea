// How long the program takes from the start of its process to its window being mapped, and
// to its first frame, against a bare Qt window (a QMainWindow with one label, in a program
// of its own that links Qt Widgets alone) measured the same way in the same run: the
// median of nine warm starts of each, the two kinds alternating so that a busy machine
// weighs on both alike. Offscreen always, and on the display too when one is set (Xvfb,
// say). A fresh home folder keeps the user's settings and recent folders out of it, and a
// session bus of the benchmark's own (both kinds of window are started on it) lets the
// program claim its name as it does on a desktop without meeting a running Orvalis.
#include "app/window_start.h"
#include "startup_marks.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace orvalis;

namespace {

constexpr int RUNS = 9;
const char* const CHILD = "--start-window";
const char* const BARE_PROGRAM = "startup_bare_window";

// What main does for a plain start, with the marks.
int start_window(int argc, char** argv) {
    return run_main_window(argc, argv, false, {},
                           [](QMainWindow& window) { new bench::StartupMarks(&window); });
}

// A session bus for the children, ended with the benchmark; its address, or empty when
// dbus-daemon cannot be started (the children then start without a bus).
class SessionBus {
public:
    SessionBus() {
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(5000))
            return;
        while (!_address.contains('\n') && _daemon.waitForReadyRead(5000))
            _address += _daemon.readAllStandardOutput();
        _address = _address.trimmed();
    }
    ~SessionBus() {
        if (_daemon.state() == QProcess::NotRunning)
            return;
        _daemon.terminate();
        _daemon.waitForFinished(3000);
    }
    SessionBus(const SessionBus&) = delete;
    SessionBus& operator=(const SessionBus&) = delete;
    QString address() const { return QString::fromUtf8(_address); }

private:
    QProcess _daemon;
    QByteArray _address;
};

struct Start {
    double mapped = -1.0;
    double frame = -1.0;
};

// Milliseconds from the start of the process to its two marks; negative on failure.
Start one_start(const QString& program, const QStringList& arguments,
                const QProcessEnvironment& env) {
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    child.start(program, arguments);
    QByteArray out;
    Start start;
    while (start.frame < 0 && child.waitForReadyRead(10000)) {
        out += child.readAllStandardOutput();
        const double now = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (start.mapped < 0 && out.contains("mapped\n"))
            start.mapped = now;
        if (out.contains("frame\n"))
            start.frame = now;
    }
    if (!child.waitForFinished(10000))
        child.kill();
    return start;
}

double median(std::vector<double> t) {
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], CHILD) == 0)
        return start_window(argc, argv);

    QCoreApplication app(argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    const QString self = QCoreApplication::applicationFilePath();
    const QString bare =
        QDir(QCoreApplication::applicationDirPath()).filePath(QString::fromLatin1(BARE_PROGRAM));
    const SessionBus bus;
    if (bus.address().isEmpty())
        std::fprintf(stderr, "bench_startup: no dbus-daemon, the windows start without a bus\n");
    QStringList platforms{QStringLiteral("offscreen")};
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms << QStringLiteral("xcb");

    for (const QString& platform : platforms) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home.path());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
        if (bus.address().isEmpty())
            env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        else
            env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        // [Orvalis, bare] × [mapped, frame]; the first start of each warms the caches.
        std::vector<double> times[2][2];
        for (int i = -1; i < RUNS; ++i) {
            for (const bool is_bare : {false, true}) {
                const Start start = is_bare ? one_start(bare, {}, env)
                                            : one_start(self, {QString::fromLatin1(CHILD)}, env);
                if (start.mapped < 0 || start.frame < 0) {
                    std::fprintf(stderr, "bench_startup: a window did not show on %s\n",
                                 qPrintable(platform));
                    return 1;
                }
                if (i >= 0) {
                    times[is_bare][0].push_back(start.mapped);
                    times[is_bare][1].push_back(start.frame);
                }
            }
        }
        const double orvalis_mapped = median(times[0][0]);
        const double bare_mapped = median(times[1][0]);
        std::printf("%s, process start to window mapped / first frame, median of %d warm "
                    "starts:\n  Orvalis          %6.1f / %6.1f ms\n  bare Qt window   %6.1f / "
                    "%6.1f ms\n  Orvalis mapped in %.2f times the bare window's time\n",
                    qPrintable(platform), RUNS, orvalis_mapped, median(times[0][1]), bare_mapped,
                    median(times[1][1]), orvalis_mapped / bare_mapped);
    }
    return 0;
}
