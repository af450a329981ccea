/*
 * Notes which records lack a length, hands their paths to the worker, and writes the results back
 * through the list model in small slices. Results queue in _arrived, and a timer applies them from
 * _next onwards until the queue is empty. A path starts in _wanted; a length that is not settled
 * moves it to _provisional until a further one arrives, while a settled one ends the wait. Author
 * and comment travel with the same results but are tracked apart, in _recorder.
 */
#include "app/duration_filler.h"

#include "dictation/core/dictation_list_model.h"

#include <QElapsedTimer>

namespace orvalis {

namespace {

// The type is tested first, so a null or a text counts as no length and is never converted.
bool has_no_length(const DictationFile& file) {
    return !file.duration_s.is_number() || file.duration_s.get<double>() == 0.0;
}

} // namespace

DurationFiller::DurationFiller(DictationListModel* list, QObject* parent)
    : QObject(parent), _list(list) {
    _timer.setInterval(TICK_MS);
    connect(&_timer, &QTimer::timeout, this, [this] { _apply(TICK_BUDGET_MS); });
    connect(&_worker, &DurationWorker::measured, this, &DurationFiller::_take);
}

// Everything tied to the previous list goes, except _recorder_marks: those were set for the
// records about to be taken, and _note_wanted() still needs them.
void DurationFiller::fill() {
    _wanted.clear();
    _provisional.clear();
    _recorder.clear();
    _arrived.clear();
    _next = 0;
    _timer.stop();
    // These point into the list's own records, so they are used at once, before anything can
    // change the list.
    std::vector<const DictationFile*> files;
    files.reserve(_list->files().size());
    for (const DictationFile& file : _list->files())
        files.push_back(&file);
    // Called even when no path is wanted, unlike in add(), so that the worker also gives up the
    // previous list's work.
    _worker.measure(_note_wanted(files));
}

void DurationFiller::add(const QStringList& paths) {
    std::vector<const DictationFile*> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        if (const DictationFile* file = _list->file(path))
            files.push_back(file);
    }
    const QStringList wanted_paths = _note_wanted(files);
    if (wanted_paths.isEmpty())
        return;
    _worker.append(wanted_paths);
}

void DurationFiller::want_recorder_data(const DictationFile& file) {
    _recorder_marks.insert(file.path, file.author);
}

QStringList DurationFiller::_note_wanted(const std::vector<const DictationFile*>& files) {
    QStringList paths;
    for (const DictationFile* file : files) {
        if (const auto mark = _recorder_marks.constFind(file->path);
            mark != _recorder_marks.constEnd()) {
            _recorder.insert(file->path, *mark);
        }
        // The second test keeps a path that is already waiting, or given twice, from being queued
        // again.
        if (!has_no_length(*file) || _wanted.contains(file->path))
            continue;
        _wanted.insert(file->path);
        paths << file->path;
    }
    // Marks are taken by the list they came with; one left over names no record shown.
    _recorder_marks.clear();
    return paths;
}

// The worker ends first, so nothing joins the queue while it is being emptied. The negative budget
// then makes _apply() ignore the clock and go through all that is left.
void DurationFiller::stop(unsigned long wait_ms) {
    _worker.stop(wait_ms);
    _timer.stop();
    _apply(-1);
}

void DurationFiller::_take(const MeasuredDurations& durations) {
    _arrived.append(durations);
    // Starting an active timer would restart its interval, so batches coming faster than TICK_MS
    // would keep putting off the tick.
    if (!_timer.isActive())
        _timer.start();
}

void DurationFiller::_apply(qint64 budget_ms) {
    QElapsedTimer clock;
    clock.start();
    // The rows of a slice are told in one go, so a slice is not too small.
    constexpr qsizetype SLICE = 64;
    // The clock is read only between slices, so a tick can overrun its budget by one slice. With
    // 150 results the slices are 0-63, 64-127 and 128-149; if time runs out after the second,
    // _next stays at 128 for the next tick.
    while (_next < _arrived.size() && (budget_ms < 0 || clock.elapsed() < budget_ms)) {
        std::vector<DictationListModel::Change> changes;
        const qsizetype end = std::min(_arrived.size(), _next + SLICE);
        for (; _next < end; ++_next) {
            const MeasuredDuration& measured = _arrived[_next];
            // Done before the length is looked at, since a result without a usable length can
            // still carry an author or a comment.
            if (auto change = _take_recorder_data(measured))
                changes.push_back(std::move(*change));
            if (measured.seconds <= 0.0)
                continue;
            const double seconds = measured.seconds;
            if (const auto provisional = _provisional.constFind(measured.path);
                provisional != _provisional.constEnd()) {
                // The measured length replaces the header's, unless something else gave the
                // record a length meanwhile; compared when the change is made, as the header's
                // length may be in this slice too.
                changes.push_back(
                    {measured.path, [seconds, header = *provisional](DictationFile& file) {
                         if (file.duration_s == Json(header))
                             file.duration_s = seconds;
                     }});
                _provisional.erase(provisional);
                continue;
            }
            // A path not waited for, such as one already given its settled length, is ignored.
            if (!_wanted.remove(measured.path))
                continue;
            const DictationFile* file = _list->file(measured.path);
            // A record that got a length meanwhile (from a list file read again) keeps it.
            if (!file || !has_no_length(*file))
                continue;
            changes.push_back(
                {measured.path, [seconds](DictationFile& record) { record.duration_s = seconds; }});
            // Remembers the exact value written, for the comparison above. If 61.0 was put in and
            // 62.4 comes later, the record takes 62.4 only while it still holds 61.0.
            if (!measured.settled)
                _provisional.insert(measured.path, measured.seconds);
        }
        // The changes keep their order of arrival, so a replacement in the same slice finds the
        // earlier length already in place.
        if (!changes.empty())
            _list->edit(changes);
    }
    // The queue is cleared only once used up, which spares shifting the remaining entries at each
    // slice. Otherwise the timer keeps running.
    if (_next >= _arrived.size()) {
        _arrived.clear();
        _next = 0;
        _timer.stop();
    }
}

std::optional<DictationListModel::Change>
DurationFiller::_take_recorder_data(const MeasuredDuration& measured) {
    // The mark stays in place here, so a later result for the same path can still use it.
    if (measured.author.isEmpty() && measured.comment.isEmpty())
        return std::nullopt;
    const auto mark = _recorder.constFind(measured.path);
    if (mark == _recorder.constEnd())
        return std::nullopt;
    // The author it had when made: the header's replaces only that one.
    const DictationFile* file = _list->file(measured.path);
    // Worked out before the erase below, which ends the mark's validity. With "A" marked and "B"
    // in the header, the record becomes "B" if it still says "A", but keeps a "C" entered
    // meanwhile.
    const bool new_author = file && !measured.author.isEmpty() && file->author == *mark;
    _recorder.erase(mark);
    if (!file)
        return std::nullopt;
    // Notes have no mark to compare with, so a comment only fills empty ones.
    const bool new_notes = !measured.comment.isEmpty() && file->notes.isEmpty();
    if (!new_author && !new_notes)
        return std::nullopt;
    return DictationListModel::Change{measured.path,
                                      [new_author, new_notes, measured_author = measured.author,
                                       comment = measured.comment](DictationFile& record) {
                                          if (new_author)
                                              record.author = measured_author;
                                          if (new_notes)
                                              record.notes = comment;
                                      }};
}

} // namespace orvalis
