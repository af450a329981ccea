#pragma once

#include <QHeaderView>

namespace orvalis {

// The column header of the dictation table. A change of texts makes a header measure every
// row of its columns sized to their contents again, most of a pick's time with many rows:
// this one measures them again only when a changed text is wider than its column.
class DictationHeader : public QHeaderView {
    Q_OBJECT

public:
    explicit DictationHeader(QWidget* parent = nullptr);

protected:
    void dataChanged(const QModelIndex& top_left, const QModelIndex& bottom_right,
                     const QList<int>& roles) override;
};

} // namespace orvalis
