#pragma once

#include <QSortFilterProxyModel>

namespace orvalis {

class DictationListModel;

// The rows of a dictation list in the order the user chose: by a column's sort keys
// (DictationListModel::SORT_ROLE), equal keys in the list's order whichever way the column
// is sorted; by no column, in the list's order.
class DictationSortModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit DictationSortModel(DictationListModel* list, QObject* parent = nullptr);

protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

private:
    DictationListModel* _list;
};

} // namespace orvalis
