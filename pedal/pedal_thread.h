#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace orvalis {

// The one shape of the pedal's worker threads (reader, capture, raw monitor): stop() only
// lowers a flag that the thread body polls, and an owner gives a worker up through
// retire(), which waits a bounded time and never destroys a thread that still runs.
class PedalThread : public QThread {
    Q_OBJECT

public:
    explicit PedalThread(QObject* parent = nullptr);

    // Asks the body to end and returns at once. Kept even when it comes before run() has
    // begun. From then on nothing the thread had queued through relay() is delivered.
    void stop();

    // Stops the thread and waits up to wait_ms. A thread that has ended is deleted; one
    // that still runs is disowned and deletes itself once its body ends (or, if the
    // process ends first, is simply not destroyed).
    static void retire(PedalThread* thread, unsigned long wait_ms);

    // Connects a signal of the thread to a handler run on the receiver's thread, dropping
    // whatever arrives after the thread was stopped: a stale press or status of a replaced
    // worker can never land after its successor's.
    template <typename Thread, typename... Args, typename Receiver, typename Handler>
    static QMetaObject::Connection relay(Thread* thread, void (Thread::*signal)(Args...),
                                         Receiver* receiver, Handler handler) {
        return QObject::connect(
            thread, signal, receiver,
            [live = thread->_live, handler](Args... args) {
                if (live->load())
                    handler(args...);
            },
            Qt::QueuedConnection);
    }

protected:
    bool stop_requested() const { return _stop_requested.load(); }
    // Sleeps up to ms in short slices; false as soon as a stop is seen.
    bool pause(int ms);

private:
    std::atomic<bool> _stop_requested{false};
    // Shared with the relays, so that they can tell a stopped thread even after it is gone.
    std::shared_ptr<std::atomic<bool>> _live = std::make_shared<std::atomic<bool>>(true);
};

} // namespace orvalis
