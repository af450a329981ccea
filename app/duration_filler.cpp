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
    _provisional.clear();
    _recorder.clear();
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

void DurationFiller::want_recorder_data(const DictationFile& file) {
    _recorder_marks.insert(file.path, file.author);
}

QStringList DurationFiller::wanted(const DictationList& files) {
    QStringList paths;
    for (const auto& file : files) {
        if (const auto mark = _recorder_marks.constFind(file->path);
            mark != _recorder_marks.constEnd()) {
            _recorder.insert(file->path, {file, *mark});
        }
        if (!has_no_length(*file) || _wanted.contains(file->path))
            continue;
        _wanted.insert(file->path, file);
        paths << file->path;
    }
    // Marks are taken by the list they came with; one left over names no record shown.
    _recorder_marks.clear();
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
            if (const auto file = take_recorder_data(measured))
                changed.push_back(file);
            if (measured.seconds <= 0.0)
                continue;
            if (const auto provisional = _provisional.take(measured.path); provisional.first) {
                // The measured length replaces the header's, unless something else gave the
                // record a length meanwhile.
                if (provisional.first->duration_s == Json(provisional.second)) {
                    provisional.first->duration_s = measured.seconds;
                    changed.push_back(provisional.first);
                }
                continue;
            }
            const auto file = _wanted.take(measured.path);
            // A record that got a length meanwhile (from a list file read again) keeps it.
            if (!file || !has_no_length(*file))
                continue;
            file->duration_s = measured.seconds;
            changed.push_back(file);
            if (!measured.settled)
                _provisional.insert(measured.path, {file, measured.seconds});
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

std::shared_ptr<DictationFile>
DurationFiller::take_recorder_data(const MeasuredDuration& measured) {
    if (measured.author.isEmpty() && measured.comment.isEmpty())
        return nullptr;
    const auto [file, author] = _recorder.take(measured.path);
    if (!file)
        return nullptr;
    bool changed = false;
    if (!measured.author.isEmpty() && file->author == author) {
        file->author = measured.author;
        changed = true;
    }
    if (!measured.comment.isEmpty() && file->notes.isEmpty()) {
        file->notes = measured.comment;
        changed = true;
    }
    return changed ? file : nullptr;
}

void DurationFiller::resort_when_done() {
    if (_unsorted && _worker_done && _next >= _arrived.size()) {
        _unsorted = false;
        _table->_refresh();
    }
}

} // namespace orvalis
