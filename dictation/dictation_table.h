#pragma once

#include "dictation/dictation_file.h"

#include <QFont>
#include <QStringList>
#include <QTableWidget>

#include <memory>
#include <vector>

class QMenu;

namespace orvalis {

// The dictation list of the opened folder, one row per record. Every cell of a row but the
// colour cell carries the row's record; the table finds a row's record through column 1.
class DictationTable : public QTableWidget {
    Q_OBJECT

public:
    static const QStringList& COLUMNS();
    // JetBrains Mono and its fallbacks, 11 pt, for job numbers, durations and dates.
    static QFont mono_font();

    explicit DictationTable(QWidget* parent = nullptr);

    // The dictation list, in the order records were listed or added (the list file's order),
    // whatever the rows' sort order.
    DictationList _files;

    void load_files(DictationList files);
    // Rebuilds every row from _files. The row that was selected stays selected and current,
    // without file_selected being emitted again, and the view keeps its scroll position.
    void _refresh();
    void _add_row(const std::shared_ptr<DictationFile>& file);
    // Appends a record and its row, in its sorted place. A record whose audio file is listed
    // already is not added twice; false then.
    bool add_file(const std::shared_ptr<DictationFile>& file);
    StatusCounts get_stats() const;
    // Repaints after a change of theme (the status cells paint from COLORS).
    void apply_theme();

    // The record of a row, through its column 1 cell; null when there is none.
    std::shared_ptr<DictationFile> file_at(int row) const;

    // A picked dictation is in progress, taken by `by` when given: sets its status, stamps
    // the change and updates its one row, not the others; only rows sorted by a text that
    // changed are all rebuilt, to find its place.
    // Its row becomes the current one as well as the selected one, however it was picked.
    void mark_picked(const std::shared_ptr<DictationFile>& file, const QString& by = {});
    // Refills the cells of the record's row from the record; false when it has no row.
    bool update_row(const std::shared_ptr<DictationFile>& file);
    // The same for many records at once, with one notice to the view and at most one
    // rebuild; the number of records that have a row. With `unsorted` given, rows whose
    // sort text changed stay where they are and *unsorted is set: the caller rebuilds once
    // after many batches instead of once per batch.
    int update_rows(const DictationList& files, bool* unsorted = nullptr);
    // The record's row in the current order; -1 when it has none.
    int _row_of(const std::shared_ptr<DictationFile>& file) const;

    // Context-menu effects, also used by the menu's entries. A status change also sets or
    // clears the completion time (DictationFile::set_status).
    void set_file_status(const std::shared_ptr<DictationFile>& file, DictationStatus status);
    void remove_file(const std::shared_ptr<DictationFile>& file);

    void _on_selection();
    void _on_double_click(int row, int column);
    void _context_menu(const QPoint& pos);
    // Fills `menu` with the entries for one record; split from _context_menu so the entries
    // can be used without a modal menu.
    void _fill_context_menu(QMenu& menu, const std::shared_ptr<DictationFile>& file);

signals:
    void file_selected(const std::shared_ptr<orvalis::DictationFile>& file);
    // A status change or a removal through the context menu, so the counts can follow.
    void list_changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _fill_row(int row, const std::shared_ptr<DictationFile>& file);
    // The row of each record, -1 for one that has none.
    std::vector<int> _rows_of(const DictationList& files) const;
    void _select_quietly(int row);
    // Sorting is on and the rows are sorted by one of the columns.
    bool _sorted_by_a_column() const;

    class CellDelegate;
    CellDelegate* _cells;
    bool _quiet_selection = false;
};

} // namespace orvalis
