/*
 * Runs jobs on one worker thread and brings their results back to the queue's own thread. post()
 * notes the job's kind and wraps its work; when the work ends, the worker leaves a closure in the
 * outbox, which take() runs later, woken by a signal or called through take_results() and
 * settle(). The generation and the kinds in flight are touched on the queue's thread alone and
 * need no lock.
 */
#include "dictation/core/list_job_queue.h"

#include "dictation/core/list_worker.h"

#include <QElapsedTimer>
#include <QThread>

#include <algorithm>

namespace orvalis {

ListJobQueue::ListJobQueue(QObject* parent) : QObject(parent) {
    connect(
        this, &ListJobQueue::results_posted, this, [this] { _outbox->take(); },
        Qt::QueuedConnection);
    _worker = new ListWorker(this);
    _worker->start();
}

ListJobQueue::~ListJobQueue() {
    // Closed before the worker retires: the closures hold this queue's pointer, and a job that
    // ends later then sends nothing.
    _outbox->close();
    WorkerThread::retire(_worker, ListWorker::CLOSE_WAIT_MS);
}

void ListJobQueue::Outbox::send(std::function<void()> result) {
    const std::lock_guard<std::mutex> guard(mutex);
    if (queue == nullptr)
        return;
    results.push_back(std::move(result));
    // One wake serves a burst: three results sent before a take() emit one signal.
    if (!std::exchange(woken, true))
        emit queue->results_posted(QPrivateSignal());
}

void ListJobQueue::Outbox::take() {
    std::vector<std::function<void()>> taken;
    {
        const std::lock_guard<std::mutex> guard(mutex);
        taken.swap(results);
        woken = false;
    }
    // Run without the lock, since a result may post new jobs while the worker sends.
    for (const auto& result : taken)
        result();
}

void ListJobQueue::Outbox::close() {
    std::vector<std::function<void()>> dropped;
    const std::lock_guard<std::mutex> guard(mutex);
    queue = nullptr;
    dropped.swap(results);
}

void ListJobQueue::open_store(const QString& list_path, const QString& folder) {
    ++_generation;
    _box = std::make_shared<Box>(list_path, folder);
}

void ListJobQueue::post(Kind kind, std::function<void()> work,
                        std::function<void(bool current)> take) {
    _in_flight.push_back(kind);
    _worker->post([this, outbox = _outbox, generation = _generation, work = std::move(work),
                   take = std::move(take)]() mutable {
        work();
        outbox->send([this, generation, take = std::move(take)] {
            // Popped before take(), which thus does not count its own job as under way.
            _in_flight.pop_front();
            take(generation == _generation);
            emit result_taken();
        });
    });
}

void ListJobQueue::take_results() {
    _outbox->take();
}

bool ListJobQueue::settle(qint64 wait_ms) {
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Taking one result may give another job (a pick's claim, a save asked meanwhile).
        _outbox->take();
        if (pending() == 0)
            return true;
        if (waited.elapsed() >= wait_ms)
            return false;
        QThread::msleep(1);
    }
}

bool ListJobQueue::in_flight(Kind kind) const {
    return std::find(_in_flight.begin(), _in_flight.end(), kind) != _in_flight.end();
}

int ListJobQueue::pending() const {
    // Jobs of _free_later() are not in _in_flight, so the worker's own count is needed too.
    return _worker->pending() + in_flight();
}

void ListJobQueue::_compare(Changes& changes) {
    const DictationList& snapshot = changes.snapshot;
    const DictationList& files = changes.files;
    changes.aligned = snapshot.size() == files.size();
    // Stops at the first differing path: a, b, c against a, c, b ends at place 1, and `changed`
    // then means nothing.
    for (std::size_t i = 0; changes.aligned && i < files.size(); ++i) {
        changes.aligned = snapshot[i]->path == files[i]->path;
        if (changes.aligned && *snapshot[i] != *files[i])
            changes.changed.push_back(i);
    }
}

void ListJobQueue::_free_later(std::shared_ptr<Changes> changes) {
    if (changes->files.empty() && changes->snapshot.empty() && changes->own.empty())
        return;
    _worker->post([changes = std::move(changes)]() mutable { changes.reset(); });
}

} // namespace orvalis
