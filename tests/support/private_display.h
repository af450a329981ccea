#pragma once

// An X server of the test's own (Xvfb, on the first free display number, no TCP), for a
// program the test starts; it ends with this object, or earlier through stop().

#include <QProcess>
#include <QString>

namespace orvalis::test {

class PrivateDisplay {
public:
    PrivateDisplay() = default;
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;
    ~PrivateDisplay();

    // Starts Xvfb and waits up to `wait_ms` for its display number; false, with error(),
    // when it does not start or names no display.
    bool start(int wait_ms);
    // ":N", as DISPLAY takes it; empty before start() succeeded.
    QString name() const { return _name; }
    QString error() const { return _error; }
    // Ends the server, as a display that goes away, and waits up to `wait_ms` for it.
    bool stop(int wait_ms);

private:
    QProcess _server;
    QString _name;
    QString _error;
};

} // namespace orvalis::test
