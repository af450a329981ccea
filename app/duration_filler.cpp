#include "app/duration_filler.h"

#include "dictation/dictation_table.h"

#include <QElapsedTimer>

namespace orvalis {

namespace {

bool has_no_length(const DictationFile& file) {
    return !file.duration_s.is_number() || file.duration_s.get<double>() == 0.0;
}

} // namespace

DurationFiller::DurationFiller(DictationTable* table, QObject* parent)
    : QObject(parent), _table(table) {
    _timer.setInterval(TICK_MS);
    connect(&_timer, &QTimer::timeout, this, [this] { apply(TICK_BUDGET_MS); });
    connect(&_worker, &DurationWorker::measured, this, &DurationFiller::take);
    connect(&_worker, &DurationWorker::done, this, [this] {
        _worker_done = true;
        resort_when_done();
    });
}

void DurationFiller::fill(const DictationList& files) {
    _wanted.clear();
    _arrived.clear();
    _next = 0;
    _unsorted = false; // the new list's rows are built sorted
    _timer.stop();
    _worker_done = false;
    _worker.measure(wanted(files));
}

void DurationFiller::add(const DictationList& files) {
    const QStringList paths = wanted(files);
    if (paths.isEmpty())
        return;
    _worker_done = false;
    _worker.append(paths);
}

QStringList DurationFiller::wanted(const DictationList& files) {
    QStringList paths;
    for (const auto& file : files) {
        if (!has_no_length(*file) || _wanted.contains(file->path))
            continue;
        _wanted.insert(file->path, file);
        paths << file->path;
    }
    return paths;
}

void DurationFiller::stop(unsigned long wait_ms) {
    _worker.stop(wait_ms);
    _worker_done = true;
    _timer.stop();
    apply(-1);
}

void DurationFiller::take(const MeasuredDurations& durations) {
    _arrived.append(durations);
    if (!_timer.isActive())
        _timer.start();
}

void DurationFiller::apply(qint64 budget_ms) {
    QElapsedTimer clock;
    clock.start();
    // Rows are found in one pass over the table per slice, so a slice is not too small.
    constexpr qsizetype SLICE = 64;
    while (_next < _arrived.size() && (budget_ms < 0 || clock.elapsed() < budget_ms)) {
        DictationList changed;
        const qsizetype end = std::min(_arrived.size(), _next + SLICE);
        for (; _next < end; ++_next) {
            const MeasuredDuration& measured = _arrived[_next];
            const auto file = _wanted.take(measured.path);
            // A record that got a length meanwhile (from a list file read again) keeps it.
            if (!file || !has_no_length(*file))
                continue;
            file->duration_s = measured.seconds;
            changed.push_back(file);
        }
        // Rows sorted by their length would be rebuilt at each slice: they move once, at
        // the end.
        if (!changed.empty())
            _table->update_rows(changed, &_unsorted);
    }
    if (_next >= _arrived.size()) {
        _arrived.clear();
        _next = 0;
        _timer.stop();
        resort_when_done();
    }
}

void DurationFiller::resort_when_done() {
    if (_unsorted && _worker_done && _next >= _arrived.size()) {
        _unsorted = false;
        _table->_refresh();
    }
}

} // namespace orvalis
