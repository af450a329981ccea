#pragma once

// The dictation table's cells as its view shows them (rows in the order shown), for tests
// that read what the typist sees.
#include "dictation/core/dictation_list_model.h"
#include "dictation/ui/dictation_table.h"

#include <QBrush>
#include <QColor>
#include <QItemSelectionModel>
#include <QRect>

namespace orvalis::test {

inline QModelIndex cell(const DictationTable* table, int row, int column) {
    return table->model()->index(row, column);
}
inline QString cell_text(const DictationTable* table, int row, int column) {
    return cell(table, row, column).data().toString();
}
inline QString cell_tooltip(const DictationTable* table, int row, int column) {
    return cell(table, row, column).data(Qt::ToolTipRole).toString();
}
inline QColor cell_background(const DictationTable* table, int row, int column) {
    return cell(table, row, column).data(Qt::BackgroundRole).value<QBrush>().color();
}
inline QColor cell_foreground(const DictationTable* table, int row, int column) {
    return cell(table, row, column).data(Qt::ForegroundRole).value<QBrush>().color();
}
inline bool cell_selected(const DictationTable* table, int row, int column) {
    return table->selectionModel()->isSelected(cell(table, row, column));
}
inline QRect cell_rect(const DictationTable* table, int row, int column) {
    return table->visualRect(cell(table, row, column));
}
// The record a shown row holds, as the list model has it; null when there is none.
inline const DictationFile* shown_record(const DictationTable* table, int row) {
    return table->list()->file(table->shown_path(row));
}
// The record listed under `path`, as the list model has it now; null when there is none.
inline const DictationFile* listed(const DictationTable* table, const QString& path) {
    return table->list()->file(path);
}
// The texts of a column, top to bottom.
inline QStringList column_texts(const DictationTable* table, int column) {
    QStringList texts;
    for (int row = 0; row < table->rowCount(); ++row)
        texts << cell_text(table, row, column);
    return texts;
}

} // namespace orvalis::test
