#include "app/duration_worker.h"

#include "playback/duration_probe.h"

#include <QElapsedTimer>
#include <QThread>

namespace orvalis {

namespace {

// A batch goes out when it holds this many lengths or is this old: few enough events for
// the GUI thread, soon enough for the cells to fill as the user watches.
constexpr qsizetype BATCH_FILES = 256;
constexpr qint64 BATCH_MS = 30;

} // namespace

// Lives on the worker thread; runs the requests in the order they were queued.
class DurationWorker::Runner : public QObject {
    Q_OBJECT

public:
    explicit Runner(std::shared_ptr<std::atomic<quint64>> job) : _job(std::move(job)) {}

    void run(quint64 job, quint64 run, const QStringList& paths) {
        measure(job, paths);
        emit run_done(job, run);
    }

    void measure(quint64 job, const QStringList& paths) {
        MeasuredDurations batch;
        QElapsedTimer age;
        age.start();
        for (const QString& path : paths) {
            if (_job->load() != job)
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

signals:
    void batch_ready(quint64 job, const orvalis::MeasuredDurations& durations);
    void run_done(quint64 job, quint64 run);

private:
    std::shared_ptr<std::atomic<quint64>> _job;
};

DurationWorker::DurationWorker(QObject* parent)
    : QObject(parent), _job(std::make_shared<std::atomic<quint64>>(0)) {
    qRegisterMetaType<MeasuredDurations>();
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("durations"));
    _runner = new Runner(_job);
    _runner->moveToThread(_thread);
    connect(_thread, &QThread::finished, _runner, &QObject::deleteLater);
    connect(_runner, &Runner::batch_ready, this, &DurationWorker::on_batch);
    connect(_runner, &Runner::run_done, this, &DurationWorker::on_run_done);
    _thread->start(QThread::LowPriority);
}

DurationWorker::~DurationWorker() {
    stop(CLOSE_WAIT_MS);
}

void DurationWorker::measure(const QStringList& paths) {
    ++*_job;
    append(paths);
}

void DurationWorker::append(const QStringList& paths) {
    if (_runner == nullptr || paths.isEmpty())
        return;
    const quint64 job = _job->load();
    const quint64 run = ++_runs;
    QMetaObject::invokeMethod(
        _runner, [runner = _runner, job, run, paths] { runner->run(job, run, paths); },
        Qt::QueuedConnection);
}

void DurationWorker::cancel() {
    ++*_job;
}

bool DurationWorker::stop(unsigned long wait_ms) {
    if (_thread == nullptr)
        return true;
    cancel();
    disconnect(_runner, nullptr, this, nullptr);
    _thread->quit();
    const bool ended = _thread->wait(wait_ms);
    if (ended) {
        delete _thread; // the runner went with the thread's last events
    } else {
        // Deleting a running QThread aborts the program: it deletes itself once it ends.
        connect(_thread, &QThread::finished, _thread, &QObject::deleteLater);
        if (_thread->isFinished()) // ended between the wait and the connection
            delete _thread;
    }
    _thread = nullptr;
    _runner = nullptr;
    return ended;
}

void DurationWorker::on_batch(quint64 job, const MeasuredDurations& durations) {
    if (job == _job->load())
        emit measured(durations);
}

void DurationWorker::on_run_done(quint64 job, quint64 run) {
    // Only the last request queued ends the work: earlier ones have others behind them.
    if (job == _job->load() && run == _runs)
        emit done();
}

} // namespace orvalis

#include "duration_worker.moc"
