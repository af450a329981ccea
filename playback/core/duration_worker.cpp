#include "playback/core/duration_worker.h"

#include "base/worker_thread.h"
#include "playback/core/dss_header.h"
#include "playback/core/duration_probe.h"
#include "playback/core/media_length.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

bool has_recorder_header(const QString& path) {
    return path.endsWith(QStringLiteral(".dss"), Qt::CaseInsensitive) ||
           path.endsWith(QStringLiteral(".ds2"), Qt::CaseInsensitive);
}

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

    // From now on, what was asked before `job` is dropped, the file being read given up.
    void set_job(quint64 job) {
        const std::lock_guard<std::mutex> lock(_mutex);
        _job = job;
        _keep_going = false;
    }

    // The results that arrived since the last call, with their job.
    std::vector<std::pair<quint64, MeasuredDuration>> take() {
        const std::lock_guard<std::mutex> lock(_mutex);
        return std::exchange(_results, {});
    }

signals:
    // Results wait to be taken; sent when the first one arrives after a take.
    void results_waiting();
    void run_done(quint64 job, quint64 run);

protected:
    void run() override {
        while (!_stop_requested()) {
            Run next;
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _wake.wait(lock, [this] { return _stop_requested() || !_runs.empty(); });
                if (_stop_requested())
                    return;
                next = std::move(_runs.front());
                _runs.pop_front();
                _keep_going = next.job == _job;
            }
            measure(next.job, next.paths);
            emit run_done(next.job, next.run);
        }
    }

    void _on_stop() override {
        {
            // Under the lock, so that the thread cannot go to sleep between its look at the
            // flag and this wake-up.
            const std::lock_guard<std::mutex> lock(_mutex);
            _runs.clear();
            _keep_going = false;
        }
        _wake.notify_one();
    }

private:
    struct Run {
        quint64 job = 0;
        quint64 run = 0;
        QStringList paths;
    };

    bool going() const { return _keep_going.load() && !_stop_requested(); }

    void report(quint64 job, MeasuredDuration result) {
        bool first = false;
        {
            const std::lock_guard<std::mutex> lock(_mutex);
            first = _results.empty();
            _results.emplace_back(job, std::move(result));
        }
        if (first)
            emit results_waiting();
    }

    void measure(quint64 job, const QStringList& paths) {
        std::vector<std::pair<QString, MediaLength::Header>> doubtful;
        for (const QString& path : paths) {
            if (!going())
                return;
            const MediaLength::Header header = MediaLength::from_header(path, &_keep_going);
            MeasuredDuration result;
            result.path = path;
            // A length that may be wrong is shown while the true one is measured, unless no
            // dictation could be that long.
            if (header.seconds && *header.seconds > 0.0 &&
                (!header.doubtful || *header.seconds <= DurationProbe::MAX_BELIEVED_SECONDS))
                result.seconds = *header.seconds;
            result.settled = !header.doubtful;
            if (has_recorder_header(path)) {
                if (const auto dss = DssHeader::read_file(path)) {
                    result.author = dss->author;
                    result.comment = dss->comment;
                }
            }
            if (header.doubtful)
                doubtful.emplace_back(path, header);
            if (result.seconds > 0.0 || !result.author.isEmpty() || !result.comment.isEmpty())
                report(job, result);
        }
        for (const auto& [path, header] : doubtful) {
            if (!going())
                return;
            const auto seconds = MediaLength::settle(path, header, &_keep_going);
            if (seconds && *seconds > 0.0) {
                MeasuredDuration result;
                result.path = path;
                result.seconds = *seconds;
                report(job, result);
            }
        }
    }

    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<Run> _runs;                                      // guarded by _mutex
    std::vector<std::pair<quint64, MeasuredDuration>> _results; // guarded by _mutex
    quint64 _job = 0;                                           // guarded by _mutex
    // Lowered when the run being read is dropped: its file is given up at the next read.
    std::atomic<bool> _keep_going{true};
};

DurationWorker::DurationWorker(QObject* parent) : QObject(parent) {
    qRegisterMetaType<MeasuredDurations>();
    _runner = new Runner;
    _runner->setObjectName(QStringLiteral("durations"));
    WorkerThread::relay(_runner, &Runner::results_waiting, this, [this] { _take_results(); });
    WorkerThread::relay(_runner, &Runner::run_done, this,
                        [this](quint64 job, quint64 run) { _on_run_done(job, run); });
    _runner->start(QThread::LowPriority);
}

DurationWorker::~DurationWorker() {
    stop(CLOSE_WAIT_MS);
}

void DurationWorker::_next_job() {
    ++_job;
    if (_runner != nullptr)
        _runner->set_job(_job);
}

void DurationWorker::measure(const QStringList& paths) {
    _next_job();
    append(paths);
}

void DurationWorker::append(const QStringList& paths) {
    if (_runner == nullptr || paths.isEmpty())
        return;
    _runner->queue(_job, ++_runs, paths);
}

void DurationWorker::cancel() {
    _next_job();
}

bool DurationWorker::stop(unsigned long wait_ms) {
    cancel();
    // Nothing it had sent is reported any more; one still inside a file goes once it is done.
    return WorkerThread::retire(std::exchange(_runner, nullptr), wait_ms);
}

void DurationWorker::_take_results() {
    if (_runner == nullptr)
        return;
    MeasuredDurations current;
    for (auto& [job, result] : _runner->take()) {
        if (job == _job)
            current.append(std::move(result));
    }
    if (!current.isEmpty())
        emit measured(current);
}

void DurationWorker::_on_run_done(quint64 job, quint64 run) {
    // What the run sent comes first.
    _take_results();
    // Only the last request queued ends the work: earlier ones have others behind them.
    if (job == _job && run == _runs)
        emit done();
}

} // namespace orvalis

#include "duration_worker.moc"
