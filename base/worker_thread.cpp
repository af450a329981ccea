/*
 * Ends worker threads without an unbounded wait: stop() cuts the relays, then raises the flag the
 * body polls; retire() builds on it.
 */
#include "base/worker_thread.h"

#include <algorithm>

namespace orvalis {

WorkerThread::WorkerThread(QObject* parent) : QThread(parent) {
    // Direct, so the store runs on the ending thread itself.
    connect(
        this, &QThread::finished, this, [this] { _ended.store(true, std::memory_order_release); },
        Qt::DirectConnection);
}

WorkerThread::~WorkerThread() {
    (void)_ended.load(std::memory_order_acquire);
}

void WorkerThread::stop() {
    *_live = false;
    _stopping = true;
    _on_stop();
}

bool WorkerThread::retire(WorkerThread* thread, unsigned long wait_ms) {
    if (thread == nullptr)
        return true;
    thread->stop();
    if (thread->wait(wait_ms)) {
        delete thread;
        return true;
    }
    // Otherwise a parent destroyed first would delete the thread while it runs.
    thread->setParent(nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished())
        thread->deleteLater();
    return false;
}

bool WorkerThread::_pause(int ms) {
    constexpr int slice = 20;
    // _pause(50) sleeps 20, 20, then 10 ms, checking for a stop before each.
    for (int left = ms; left > 0 && !_stop_requested(); left -= slice)
        msleep(static_cast<unsigned long>(std::min(slice, left)));
    return !_stop_requested();
}

} // namespace orvalis
