#pragma once

#include <QObject>

class QSocketNotifier;

namespace orvalis {

// SIGTERM, SIGINT and SIGHUP (a logout, a shutdown, a closed terminal) brought into the
// event loop: the handler only writes the signal's number into a socket pair, whose other
// end the loop reads, so that the work is saved from the GUI thread as a close would save
// it, never from inside the handler. One per process; the signals take their default
// action again when it goes. Does nothing where there are no such signals.
class TerminationSignals : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Ends the process with `code` after `ms`, whatever it is doing then: a save that
    // cannot finish (a share that does not answer) does not hold a logout. Every write is
    // atomic, so what is cut short leaves the files whole.
    static void end_after(int ms, int code);

signals:
    void received(int signal_number);

private:
    void _read();

    QSocketNotifier* _notifier = nullptr;
};

} // namespace orvalis
