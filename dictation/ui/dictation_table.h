#pragma once

#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_status.h"

#include <QFont>
#include <QStringList>
#include <QTableView>

class QMenu;

namespace orvalis {

class DictationCellDelegate;
class DictationSortModel;

// The dictation list of the opened folder, one row per record, in the order the user
// chose. It shows the list model's rows through a sorting proxy, maps its rows to the
// records' paths through it, and writes the records only through the model. Rows here are
// the rows as shown.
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

    // Shown rows, in the order the user chose.
    int rowCount() const;
    int columnCount() const;
    int currentRow() const;

    // Fills every row again from its record, with the palette of now. The row that was
    // selected stays selected and current, without file_selected being emitted again, and
    // in view.
    void refresh();
    // Repaints after a change of theme; rows keep the status colours they were filled with.
    void apply_theme();

    // The path of the record a shown row holds; empty when there is none.
    QString shown_path(int shown_row) const;
    // Where the record of `path` is shown; -1 when it is not listed.
    int shown_row(const QString& path) const;

    // The picked dictation's row becomes the current and the selected one, without
    // file_selected, however it was picked; a row that a change of the record moved since
    // `shown_before` (its shown row then) is followed into view.
    void show_picked(const QString& path, int shown_before = -1);

    // Context-menu effects, also used by the menu's entries. A status change also sets or
    // clears the completion time (DictationFile::set_status).
    void set_file_status(const QString& path, DictationStatus status);
    void remove_file(const QString& path);
    // Fills `menu` with the entries for one record, as the context menu shows them.
    void fill_context_menu(QMenu& menu, const QString& path);

signals:
    // The path of the dictation picked.
    void file_selected(const QString& path);
    // A status change or a removal through the context menu, so the counts can follow.
    void list_changed();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _on_selection();
    // Brings the selected row into view, wherever the sort has put it.
    void _follow_selected_row();
    void _open_context_menu(const QPoint& pos);
    void _select_quietly(int row);
    // Tells assistive technologies of the status cell of a record whose status changed.
    void _tell_status(const QString& path);

    DictationListModel* _list;
    DictationSortModel* _sorted;
    DictationCellDelegate* _cells;
    bool _quiet_selection = false;
    // Inside a removal or a move of rows, which never picks.
    int _model_changing = 0;
    QString _kept_selection;
};

} // namespace orvalis
