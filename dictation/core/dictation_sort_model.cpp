#include "dictation/core/dictation_sort_model.h"

#include "dictation/core/dictation_list_model.h"

#include <algorithm>

namespace orvalis {

namespace {

// -1, 0 or 1 as `a` sorts before, with or after `b`, unit by unit; inline, as a sort
// compares often.
int compare_keys(const QString& a, const QString& b) {
    const ushort* pa = a.utf16();
    const ushort* pb = b.utf16();
    const qsizetype n = std::min(a.size(), b.size());
    const auto [at_a, at_b] = std::mismatch(pa, pa + n, pb);
    if (at_a != pa + n)
        return *at_a < *at_b ? -1 : 1;
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

DictationSortModel::DictationSortModel(DictationListModel* list, QObject* parent)
    : QSortFilterProxyModel(parent), _list(list) {
    setSortRole(DictationListModel::SORT_ROLE);
    setSourceModel(list);
}

bool DictationSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    // The sort role's keys, read without a QVariant each: a sort compares them often.
    const int order = compare_keys(_list->sort_key(left.row(), left.column()),
                                   _list->sort_key(right.row(), right.column()));
    if (order != 0)
        return order < 0;
    // The proxy sorts descending by this order turned round: equal keys keep the list's
    // order both ways.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

} // namespace orvalis
