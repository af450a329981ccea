#include "dictation/dictation_sort_model.h"

#include "dictation/dictation_list_model.h"

#include <algorithm>

namespace orvalis {

namespace {

// Code point order: surrogates come after U+E000..U+FFFF.
char16_t code_point_rank(char16_t c) {
    return c >= 0xE000 ? c - 0x800 : c >= 0xD800 ? c + 0x2000 : c;
}

// -1, 0 or 1 as `a` sorts before, with or after `b`.
int compare_texts(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ca = a[i].unicode();
        const char16_t cb = b[i].unicode();
        if (ca != cb)
            return code_point_rank(ca) < code_point_rank(cb) ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : a.size() < b.size() ? -1 : 1;
}

} // namespace

DictationSortModel::DictationSortModel(DictationListModel* list, QObject* parent)
    : QSortFilterProxyModel(parent), _list(list) {
    setSourceModel(list);
}

bool DictationSortModel::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int order = compare_texts(_list->text(left.row(), left.column()),
                                    _list->text(right.row(), right.column()));
    if (order != 0)
        return order < 0;
    // The proxy sorts descending by this order turned round: equal texts keep the list's
    // order both ways.
    return sortOrder() == Qt::AscendingOrder ? left.row() < right.row() : left.row() > right.row();
}

} // namespace orvalis
