/*
 * Runs a private pulseaudio daemon whose socket and log lie in a temporary folder. start()
 * launches it and polls it with pactl, through tool(), until the null sink is listed; only then
 * does this process get PULSE_SERVER. The destructor ends the daemon, by force if it does not go
 * within 3 s. One static instance serves a whole test program.
 */
#include "support/sound_server.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <memory>

namespace orvalis::test {

SoundServer::~SoundServer() {
    if (_daemon.state() != QProcess::NotRunning) {
        _daemon.terminate();
        if (!_daemon.waitForFinished(3000)) {
            _daemon.kill();
            _daemon.waitForFinished(3000);
        }
    }
}

QString SoundServer::address() const {
    return QStringLiteral("unix:") + _dir.filePath(QStringLiteral("native"));
}

QProcess* SoundServer::tool(const QString& program, const QStringList& arguments) const {
    // The process has no parent, so the caller owns it and must delete it. It is returned just
    // after the start request, so the caller also does the waiting.
    auto* process = new QProcess();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PULSE_SERVER"), address());
    process->setProcessEnvironment(env);
    process->start(program, arguments);
    return process;
}

bool SoundServer::start(int rate) {
    const QString daemon = QStandardPaths::findExecutable(QStringLiteral("pulseaudio"));
    if (daemon.isEmpty()) {
        _error = QStringLiteral("pulseaudio is not installed");
        return false;
    }
    if (!_dir.isValid()) {
        _error = QStringLiteral("no temporary folder");
        return false;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These folders point into the temporary one, which keeps the daemon away from the user's own
    // PulseAudio settings and runtime files.
    env.insert(QStringLiteral("HOME"), _dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), _dir.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), _dir.path());
    env.remove(QStringLiteral("PULSE_SERVER"));
    _daemon.setProcessEnvironment(env);
    _daemon.setStandardOutputFile(QProcess::nullDevice());
    _daemon.setStandardErrorFile(_dir.filePath(QStringLiteral("daemon.log")));
    // With -n no default script is loaded, so the two -L modules are the whole setup. An idle time
    // of -1 keeps the daemon alive while no client is connected.
    _daemon.start(daemon,
                  {QStringLiteral("-n"), QStringLiteral("--daemonize=no"),
                   QStringLiteral("--exit-idle-time=-1"), QStringLiteral("--disable-shm=yes"),
                   QStringLiteral("--use-pid-file=no"), QStringLiteral("--system=no"),
                   QStringLiteral("--log-target=stderr"), QStringLiteral("-L"),
                   QStringLiteral("module-native-protocol-unix auth-anonymous=1 socket=") +
                       _dir.filePath(QStringLiteral("native")),
                   QStringLiteral("-L"),
                   QStringLiteral("module-null-sink sink_name=%1 rate=%2").arg(sink()).arg(rate)});
    if (!_daemon.waitForStarted(5000)) {
        _error = QStringLiteral("pulseaudio does not start");
        return false;
    }
    QElapsedTimer clock;
    clock.start();
    // A started process may not accept connections yet, hence the polling. The 10 s are checked
    // between tries only, so a slow pactl can stretch them.
    while (clock.elapsed() < 10000) {
        if (_daemon.state() == QProcess::NotRunning)
            break;
        std::unique_ptr<QProcess> info(
            tool(QStringLiteral("pactl"),
                 {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sinks")}));
        if (info->waitForFinished(3000) && info->exitCode() == 0 &&
            info->readAllStandardOutput().contains(sink().toUtf8())) {
            // Set after the sink was seen, so a failed start leaves the environment of this
            // process as it was.
            qputenv("PULSE_SERVER", address().toUtf8());
            _running = true;
            return true;
        }
        QThread::msleep(50);
    }
    QFile log(_dir.filePath(QStringLiteral("daemon.log")));
    _error = QStringLiteral("pulseaudio did not answer");
    if (log.open(QIODevice::ReadOnly))
        _error += QStringLiteral(": ") + QString::fromUtf8(log.readAll().right(300));
    return false;
}

SoundServer& shared_sound_server() {
    // Destroyed at the program's exit, which ends the daemon.
    static SoundServer server;
    // Initialised once, so a failed start is not tried again by later calls.
    [[maybe_unused]] static const bool started = server.start();
    return server;
}

bool start_or_say(SoundServer& server) {
    if (server.start())
        return true;
    std::printf("no sound server: %s\n", qPrintable(server.error()));
    return false;
}

} // namespace orvalis::test
