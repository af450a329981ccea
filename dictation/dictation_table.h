#pragma once

#include "dictation/dictation_file.h"
#include "dictation/dictation_list_model.h"

#include <QFont>
#include <QStringList>
#include <QTableView>

#include <memory>

class QMenu;

namespace orvalis {

class DictationCellDelegate;
class DictationSortModel;

// The dictation list of the opened folder, one row per record, in the order the user
// chose. It shows the list model's rows through a sorting proxy and writes the records only
// through the model. Rows here are the rows as shown.
class DictationTable : public QTableView {
    Q_OBJECT

public:
    static constexpr const auto& COLUMNS = DictationListModel::COLUMNS;
    // JetBrains Mono and its fallbacks, 11 pt, for job numbers, durations and dates.
    static QFont mono_font();

    // Shows `list`, or a list of its own when none is given.
    explicit DictationTable(DictationListModel* list, QWidget* parent = nullptr);
    explicit DictationTable(QWidget* parent = nullptr);

    DictationListModel* list() const { return _list; }

    int rowCount() const;
    int columnCount() const;
    int currentRow() const;

    // A new list: nothing is selected, and the view starts at the top.
    void load_files(DictationList files);
    // Fills every row again from its record, with the palette of now. The row that was
    // selected stays selected and current, without file_selected being emitted again, and
    // in view.
    void refresh();
    // Appends a record and its row, in its sorted place. A record whose audio file is listed
    // already is not added twice; false then.
    bool add_file(const std::shared_ptr<DictationFile>& file);
    StatusCounts get_stats() const;
    // Repaints after a change of theme; rows keep the status colours they were filled with.
    void apply_theme();

    // The record of a row; null when there is none.
    std::shared_ptr<DictationFile> file_at(int row) const;
    // The record's row; -1 when it has none.
    int row_of(const std::shared_ptr<DictationFile>& file) const;

    // A picked dictation is in progress, taken by `by` when given (the model's
    // mark_picked); its one row changes. Its row becomes the current one as well as the
    // selected one, however it was picked.
    void mark_picked(const std::shared_ptr<DictationFile>& file, const QString& by = {});
    // The picked dictation's row becomes the current and the selected one, without
    // file_selected (a pick that plays a dictation without taking it, or takes it later).
    void show_picked(const std::shared_ptr<DictationFile>& file);

    // Context-menu effects, also used by the menu's entries. A status change also sets or
    // clears the completion time (DictationFile::set_status); both fill the rows again.
    void set_file_status(const std::shared_ptr<DictationFile>& file, DictationStatus status);
    void remove_file(const std::shared_ptr<DictationFile>& file);
    // Fills `menu` with the entries for one record, as the context menu shows them.
    void fill_context_menu(QMenu& menu, const std::shared_ptr<DictationFile>& file);

signals:
    void file_selected(const std::shared_ptr<orvalis::DictationFile>& file);
    // A status change or a removal through the context menu, so the counts can follow.
    void list_changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void on_selection();
    // Brings the selected row into view, wherever the sort has put it.
    void follow_selected_row();
    void open_context_menu(const QPoint& pos);
    void select_quietly(int row);

    DictationListModel* _list;
    DictationSortModel* _sorted;
    DictationCellDelegate* _cells;
    bool _quiet_selection = false;
    // Inside a removal or a move of rows, which never picks.
    int _model_changing = 0;
    std::shared_ptr<DictationFile> _kept_selection;
};

} // namespace orvalis
