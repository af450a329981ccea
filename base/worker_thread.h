#pragma once

#include <QObject>
#include <QThread>

#include <atomic>
#include <memory>

namespace orvalis {

// The one shape of the program's worker threads: stop() only raises a flag that the thread
// body polls (and wakes a body that waits, through _on_stop()), an owner gives a worker up
// through retire(), which waits a bounded time and never destroys a thread that still
// runs, and results reach the GUI thread through relay() as queued values.
class WorkerThread : public QThread {
    Q_OBJECT

public:
    explicit WorkerThread(QObject* parent = nullptr);
    ~WorkerThread() override;

    // Asks the body to end and returns at once. Kept even when it comes before run() has
    // begun. From then on nothing the thread had queued through relay() is delivered.
    void stop();

    // Stops the thread and waits up to wait_ms. A thread that has ended is deleted; one
    // that still runs is disowned and deletes itself once its body ends (or, if the
    // process ends first, is simply not destroyed). True when the thread had ended.
    static bool retire(WorkerThread* thread, unsigned long wait_ms);

    // Connects a signal of the thread to a handler run on the receiver's thread, dropping
    // whatever arrives after the thread was stopped: a stale result of a replaced worker
    // can never land after its successor's.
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
    bool _stop_requested() const { return _stopping.load(); }
    // Called by stop(), on the caller's thread, once the flag is up: a body that waits on
    // a condition of its own is woken here.
    virtual void _on_stop() {}
    // Sleeps up to ms in short slices; false as soon as a stop is seen.
    bool _pause(int ms);

private:
    std::atomic<bool> _stopping{false};
    // Raised by the thread as its last act and read at destruction: QThread::wait() orders
    // the two through Qt's own lock, which ThreadSanitizer cannot see, so without it the
    // next object built in the same memory looks like a race with the ended body.
    std::atomic<bool> _ended{false};
    // Shared with the relays, so that they can tell a stopped thread even after it is gone.
    std::shared_ptr<std::atomic<bool>> _live = std::make_shared<std::atomic<bool>>(true);
};

} // namespace orvalis
