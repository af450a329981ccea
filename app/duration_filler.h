#pragma once

#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "playback/core/duration_worker.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <optional>
#include <vector>

namespace orvalis {

class DictationListModel;

// Fills the "Durée" cells of the records that have no length yet (0.0: listed from the
// folder, added, or read from a list file that gave none) with the lengths the worker
// measures, a few rows at a time on a short timer so that the window never stalls, through
// the list model, which tells the rows that changed. The records keep them, so the list file stores
// them at the next save; a length a record already has is never replaced, but for a header's length
// this filler put there itself, which the measured one replaces while nothing else changed it. New
// records also get their recorder's data (a DSS/DS2 header's author and comment) from the worker,
// so the GUI thread never opens their files.
class DurationFiller : public QObject {
    Q_OBJECT

public:
    // Longest stretch of one timer tick spent on the cells.
    static constexpr qint64 TICK_BUDGET_MS = 4;
    static constexpr int TICK_MS = 15;

    explicit DurationFiller(DictationListModel* list, QObject* parent = nullptr);

    // The records of the list as it is now, a newly shown one: what was being measured for
    // the previous one is dropped.
    void fill();
    // The paths of records added to the list shown.
    void add(const QStringList& paths);
    // Ends the worker (waiting up to wait_ms) and puts what it had already sent into the
    // records and the cells, at once, before the list is saved.
    void stop(unsigned long wait_ms);

    // A new record (made from the folder's listing or added) whose recorder data is to be
    // filled in, when its file has any; the record keeps its `author` unless it still is
    // the one it had here. Takes effect at the next fill() or add() naming it.
    void want_recorder_data(const DictationFile& file);

    // Records still waiting for a length the worker may find.
    qsizetype waiting() const { return _wanted.size() + _provisional.size(); }

private:
    // Lengths waiting for a record, in order of arrival.
    void _take(const MeasuredDurations& durations);
    void _apply(qint64 budget_ms);
    // The change a header's author and comment make to its new record, if any.
    std::optional<DictationListModel::Change> _take_recorder_data(const MeasuredDuration& measured);
    // The paths of those of `files` still to be measured, noted as wanted.
    QStringList _note_wanted(const std::vector<const DictationFile*>& files);

    DictationListModel* _list;
    DurationWorker _worker;
    // The records waiting for a length, by path.
    QSet<QString> _wanted;
    // Records given a header's length that the measured one is to replace, with that length.
    QHash<QString, double> _provisional;
    // New records' author when made, by path: before and after fill() or add() takes them.
    QHash<QString, QString> _recorder_marks;
    QHash<QString, QString> _recorder;
    MeasuredDurations _arrived;
    qsizetype _next = 0; // first of _arrived not yet applied
    QTimer _timer;
};

} // namespace orvalis
