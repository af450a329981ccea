#pragma once

#include <QScrollArea>
#include <QSize>

namespace orvalis {

// A scroll area that asks for the whole of its content, and for the content's minimum width:
// a window that has the room shows everything without a scroll bar, one that a small
// screen holds lower scrolls its content up and down instead of cutting it.
class FittingScrollArea : public QScrollArea {
    Q_OBJECT

public:
    explicit FittingScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace orvalis
