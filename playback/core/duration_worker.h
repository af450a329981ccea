#pragma once

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

namespace orvalis {

// A file's length, and what a recorder wrote into it about the recording.
struct MeasuredDuration {
    QString path;
    double seconds = 0.0; // 0.0: no length (only recorder data)
    // False for a header's length that may be wrong: the measured one follows, later.
    bool settled = true;
    // From a DSS or DS2 header; both blank for other files or blank fields.
    QString author;
    QString comment;
};
using MeasuredDurations = QList<MeasuredDuration>;

// Measures the lengths of dictation files one after the other on a thread of its own, and
// reports each as soon as it is known, as values; the GUI thread takes what has arrived at
// each turn of its loop, so it gets few events however many files there are, and a slow
// file delays only itself. First every file's header length (MediaLength::from_header);
// then, for the files whose header may lie, the length measured from the stream, which
// replaces it. A new request drops what the previous one had left; nothing it had measured
// is reported any more.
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
    // Drops what was asked; the file being read is given up at its next read.
    void cancel();
    // Cancels and ends the thread, waiting up to wait_ms. A thread still inside a file then
    // (a stalled network share) is disowned and goes once that file is done. True when the
    // thread had ended.
    bool stop(unsigned long wait_ms);

signals:
    // Files of the current request that have a length or recorder data; files without
    // either are not reported.
    void measured(const orvalis::MeasuredDurations& durations);
    // The files asked so far are all measured (after the last of their results).
    void done();

private:
    class Runner;

    void _take_results();
    void _on_run_done(quint64 job, quint64 run);
    // Numbers a new request that drops what was asked before.
    void _next_job();

    quint64 _runs = 0; // requests queued, each numbered
    quint64 _job = 0;  // the current request's number; older results are dropped
    // The worker thread; not a child, since one stuck in a file outlives this object.
    Runner* _runner = nullptr;
};

} // namespace orvalis

Q_DECLARE_METATYPE(orvalis::MeasuredDuration)
