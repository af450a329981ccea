#pragma once

#include <QPushButton>

namespace orvalis {

// A push button of one fixed square size, whatever its text. Its size hint is that size:
// measuring the text (a colour emoji, whose glyph must be decoded to be measured) would
// change nothing, and it is asked before the window first shows.
class SquareButton : public QPushButton {
    Q_OBJECT

public:
    SquareButton(const QString& text, int side, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
};

} // namespace orvalis
