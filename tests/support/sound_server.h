#pragma once

// A PulseAudio daemon of the test's own with one null sink, so that playing through Qt
// Multimedia needs no sound server on the machine and disturbs none. Its socket is given
// to this process through PULSE_SERVER before anything connects.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace orvalis::test {

class SoundServer {
public:
    SoundServer() = default;
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    // Starts the daemon and waits until it answers; false without pulseaudio (or when it
    // does not start), with the reason in error().
    bool start(int rate = 48000);
    QString error() const { return _error; }
    bool running() const { return _running; }
    // "unix:/…/native", as PULSE_SERVER takes it.
    QString address() const;
    // The null sink, and the source that records what it plays.
    static QString sink() { return QStringLiteral("orvalis_null"); }
    static QString monitor() { return QStringLiteral("orvalis_null.monitor"); }
    // Runs a pulseaudio-utils tool (pactl, parec…) against this daemon.
    QProcess* tool(const QString& program, const QStringList& arguments) const;

private:
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _error;
    bool _running = false;
};

// One for the whole test program, started at the first call; a test that plays skips
// when it is not running. Call it before anything of Qt Multimedia is made.
SoundServer& shared_sound_server();

// For a benchmark: starts `server`, or prints why it cannot and gives false.
bool start_or_say(SoundServer& server);

} // namespace orvalis::test

// Skips the calling test, with the reason, when the shared daemon is not running; the
// first call starts it.
#define ORVALIS_SKIP_WITHOUT_SOUND_SERVER()                                                        \
    do {                                                                                           \
        if (!orvalis::test::shared_sound_server().running())                                       \
            QSKIP(qPrintable(orvalis::test::shared_sound_server().error()));                       \
    } while (false)
