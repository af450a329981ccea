#include "dictation/core/list_worker.h"

namespace orvalis {

ListWorker::ListWorker(QObject* parent) : WorkerThread(parent) {
    setObjectName(QStringLiteral("list_worker"));
}

ListWorker::~ListWorker() {
    // The ended body last touched the queue under this lock: taken here, a thread checker
    // sees the queue freed after it (the wait that ordered them is Qt's own).
    const std::lock_guard<std::mutex> guard(_mutex);
}

void ListWorker::post(std::function<void()> job) {
    {
        const std::lock_guard<std::mutex> guard(_mutex);
        _jobs.push_back(std::move(job));
    }
    _wake.notify_one();
}

int ListWorker::pending() const {
    const std::lock_guard<std::mutex> guard(_mutex);
    return static_cast<int>(_jobs.size()) + _running;
}

void ListWorker::_on_stop() {
    // The jobs given still run: a save asked is never dropped.
    _wake.notify_all();
}

void ListWorker::run() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stop_requested() || !_jobs.empty(); });
            if (_jobs.empty())
                return;
            job = std::move(_jobs.front());
            _jobs.pop_front();
            ++_running;
        }
        job();
        const std::lock_guard<std::mutex> guard(_mutex);
        --_running;
    }
}

} // namespace orvalis
