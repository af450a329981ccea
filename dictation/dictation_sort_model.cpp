#include "dictation/dictation_sort_model.h"

#include "dictation/dictation_list_model.h"

namespace orvalis {

DictationSortModel::DictationSortModel(DictationListModel* list, QObject* parent)
    : QSortFilterProxyModel(parent), _list(list) {
    setSortRole(DictationListModel::SORT_ROLE);
    setSourceModel(list);
}

bool DictationSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The sort role's keys, read without a QVariant each: a sort compares them often.
    const int order = _list->sort_key(left.row(), left.column())
                          .compare(_list->sort_key(right.row(), right.column()));
    if (order != 0)
        return order < 0;
    // The proxy sorts descending by this order turned round: equal keys keep the list's
    // order both ways.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

} // namespace orvalis
