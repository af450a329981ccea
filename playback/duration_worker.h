#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orvalis {

// A file's length as its header gives it.
struct MeasuredDuration {
    QString path;
    double seconds = 0.0;
};
using MeasuredDurations = QList<MeasuredDuration>;

// Measures the lengths of dictation files one after the other on a thread of its own,
// from their headers (DurationProbe), and reports them in small batches as values, so the
// GUI thread gets few events however many files there are. A new request drops what the
// previous one had left; nothing it had measured is reported any more.
class DurationWorker : public QObject {
    Q_OBJECT

public:
    // How long the thread is waited for when the window closes.
    static constexpr unsigned long CLOSE_WAIT_MS = 2000;

    explicit DurationWorker(QObject* parent = nullptr);
    // Stops with the close wait.
    ~DurationWorker() override;

    // Measures these files, in order, in place of what was asked before.
    void measure(const QStringList& paths);
    // Measures these after what was asked before.
    void append(const QStringList& paths);
    // Drops what was asked; the file being measured is finished but not reported.
    void cancel();
    // Cancels and ends the thread, waiting up to wait_ms. A thread still inside a file then
    // (a slow network share) is disowned and goes once that file is done. True when the
    // thread had ended.
    bool stop(unsigned long wait_ms);

signals:
    // Files of the current request that have a length; files without one are not reported.
    void measured(const orvalis::MeasuredDurations& durations);
    // The files asked so far are all measured (after the last of their batches).
    void done();

private:
    class Runner;

    void on_batch(quint64 job, const orvalis::MeasuredDurations& durations);
    void on_run_done(quint64 job, quint64 run);
    // Numbers a new request that drops what was asked before.
    void next_job();

    quint64 _runs = 0; // requests queued, each numbered
    quint64 _job = 0;  // the current request's number; older batches are dropped
    // The worker thread; not a child, since one stuck in a file outlives this object.
    Runner* _runner = nullptr;
};

} // namespace orvalis

Q_DECLARE_METATYPE(orvalis::MeasuredDuration)
