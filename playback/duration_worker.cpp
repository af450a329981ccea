#include "playback/duration_worker.h"

#include "base/worker_thread.h"
#include "playback/duration_probe.h"

#include <QElapsedTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace orvalis {

namespace {

// A batch goes out when it holds this many lengths or is this old: few enough events for
// the GUI thread, soon enough for the cells to fill as the user watches.
constexpr qsizetype BATCH_FILES = 256;
constexpr qint64 BATCH_MS = 30;

} // namespace

// The worker thread: runs the requests in the order they were queued.
class DurationWorker::Runner : public WorkerThread {
    Q_OBJECT

public:
    // Queues a request; one of an older job than the current is skipped.
    void queue(quint64 job, quint64 run, const QStringList& paths) {
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            _runs.push_back({job, run, paths});
        }
        _wake.notify_one();
    }

    // From now on, what was asked before `job` is dropped, the file being measured aside.
    void set_job(quint64 job) { _job = job; }

signals:
    void batch_ready(quint64 job, const orvalis::MeasuredDurations& durations);
    void run_done(quint64 job, quint64 run);

protected:
    void run() override {
        while (!stop_requested()) {
            Run next;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return stop_requested() || !_runs.empty(); });
                if (stop_requested())
                    return;
                next = std::move(_runs.front());
                _runs.pop_front();
            }
            measure(next.job, next.paths);
            emit run_done(next.job, next.run);
        }
    }

    void on_stop() override {
        {
            // Under the lock, so that the thread cannot go to sleep between its look at the
            // flag and this wake-up.
            const std::lock_guard<std::mutex> lock(_mutex);
            _runs.clear();
        }
        _wake.notify_one();
    }

private:
    struct Run {
        quint64 job = 0;
        quint64 run = 0;
        QStringList paths;
    };

    void measure(quint64 job, const QStringList& paths) {
        MeasuredDurations batch;
        QElapsedTimer age;
        age.start();
        for (const QString& path : paths) {
            if (_job.load() != job || stop_requested())
                return;
            if (const auto seconds = DurationProbe::seconds(path); seconds && *seconds > 0.0)
                batch.append({path, *seconds});
            if (batch.size() >= BATCH_FILES || (!batch.isEmpty() && age.elapsed() >= BATCH_MS)) {
                emit batch_ready(job, batch);
                batch.clear();
                age.restart();
            }
        }
        if (!batch.isEmpty())
            emit batch_ready(job, batch);
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Run> _runs; // guarded by _mutex
    std::atomic<quint64> _job{0};
};

DurationWorker::DurationWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<MeasuredDurations>();
    _runner = new Runner;
    _runner->setObjectName(QStringLiteral("durations"));
    WorkerThread::relay(
        _runner, &Runner::batch_ready, this,
        [this](quint64 job, const MeasuredDurations& durations) { on_batch(job, durations); });
    WorkerThread::relay(_runner, &Runner::run_done, this,
                        [this](quint64 job, quint64 run) { on_run_done(job, run); });
    _runner->start(QThread::LowPriority);
}

DurationWorker::~DurationWorker() {
    stop(CLOSE_WAIT_MS);
}

void DurationWorker::next_job() {
    ++_job;
    if (_runner != nullptr)
        _runner->set_job(_job);
}

void DurationWorker::measure(const QStringList& paths) {
    next_job();
    append(paths);
}

void DurationWorker::append(const QStringList& paths) {
    if (_runner == nullptr || paths.isEmpty())
        return;
    _runner->queue(_job, ++_runs, paths);
}

void DurationWorker::cancel() {
    next_job();
}

bool DurationWorker::stop(unsigned long wait_ms) {
    cancel();
    // Nothing it had sent is reported any more; one still inside a file goes once it is done.
    return WorkerThread::retire(std::exchange(_runner, nullptr), wait_ms);
}

void DurationWorker::on_batch(quint64 job, const MeasuredDurations& durations) {
    if (job == _job)
        emit measured(durations);
}

void DurationWorker::on_run_done(quint64 job, quint64 run) {
    // Only the last request queued ends the work: earlier ones have others behind them.
    if (job == _job && run == _runs)
        emit done();
}

} // namespace orvalis

#include "duration_worker.moc"
