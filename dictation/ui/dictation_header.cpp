/*
 * Compares the changed cells with the present column widths and passes the change to QHeaderView
 * only if one no longer fits. A text that gets shorter therefore leaves its column as wide as it
 * was until a later full measure.
 */
#include "dictation/ui/dictation_header.h"

#include <QAbstractItemView>

namespace orvalis {

namespace {

// Past this many rows a change is measured as a whole, as by any header.
constexpr int MAX_ROWS_LOOKED_AT = 64;

} // namespace

DictationHeader::DictationHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    // As a table view's own header.
    setSectionsClickable(true);
    setHighlightSections(true);
}

void DictationHeader::dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                                  const QList<int>& roles) {
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    // Rows 0 to 63 are looked at one by one; rows 0 to 64 go straight to the base class.
    if (!view || !model() || bottom_right.row() - top_left.row() >= MAX_ROWS_LOOKED_AT) {
        QHeaderView::dataChanged(top_left, bottom_right, roles);
        return;
    }
    for (int row = top_left.row(); row <= bottom_right.row(); ++row) {
        for (int column = top_left.column(); column <= bottom_right.column(); ++column) {
            if (sectionResizeMode(column) != ResizeToContents)
                continue;
            const QModelIndex index = model()->index(row, column, top_left.parent());
            if (view->sizeHintForIndex(index).width() > sectionSize(column)) {
                // One cell too wide is enough: the base class gets the whole range, so looking
                // further would gain nothing.
                QHeaderView::dataChanged(top_left, bottom_right, roles);
                return;
            }
        }
    }
}

} // namespace orvalis
