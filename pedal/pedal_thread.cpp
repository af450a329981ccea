/*
 * Ends pedal worker threads cooperatively, by lowering flags, waiting a limited time and leaving a
 * slow thread to delete itself.
 */
#include "pedal/pedal_thread.h"

#include <algorithm>

namespace orvalis {

PedalThread::PedalThread(QObject* parent) : QThread(parent) {}

void PedalThread::stop() {
    *_live = false;
    _stop_requested = true;
}

void PedalThread::retire(PedalThread* thread, unsigned long wait_ms) {
    if (thread == nullptr)
        return;
    thread->stop();
    if (thread->wait(wait_ms)) {
        delete thread;
        return;
    }
    // Without this, destroying the parent would destroy a thread that still runs.
    thread->setParent(nullptr);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished())
        thread->deleteLater();
}

bool PedalThread::pause(int ms) {
    constexpr int slice = 20;
    // pause(50) sleeps 20, 20 and 10 ms, checking for a stop before each slice.
    for (int left = ms; left > 0 && !stop_requested(); left -= slice)
        msleep(static_cast<unsigned long>(std::min(slice, left)));
    return !stop_requested();
}

} // namespace orvalis
