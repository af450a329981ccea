/*
 * Runs an Xvfb child process and takes its display number from the line it prints on standard
 * output; stop() asks it to end, and the destructor kills it if it has not ended after 5 s.
 */
#include "support/private_display.h"

#include <QStringList>

namespace orvalis::test {

bool PrivateDisplay::start(int wait_ms) {
    // Xvfb writes the display number it took to the descriptor given.
    _server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                           QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    if (!_server.waitForStarted(5000)) {
        _error = QStringLiteral("Xvfb: ") + _server.errorString();
        return false;
    }
    QByteArray number;
    // One read may bring only part of the line, so output is gathered up to the newline; wait_ms
    // bounds each wait for more, not the loop as a whole.
    while (!number.endsWith('\n') && _server.waitForReadyRead(wait_ms))
        number += _server.readAllStandardOutput();
    if (number.trimmed().isEmpty()) {
        _error = QStringLiteral("Xvfb gave no display number");
        return false;
    }
    _name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool PrivateDisplay::stop(int wait_ms) {
    if (_server.state() == QProcess::NotRunning)
        return true;
    _server.terminate();
    return _server.waitForFinished(wait_ms);
}

PrivateDisplay::~PrivateDisplay() {
    if (!stop(5000)) {
        _server.kill();
        _server.waitForFinished(5000);
    }
}

} // namespace orvalis::test
