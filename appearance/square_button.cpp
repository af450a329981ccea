/*
 * Fixes the minimum and maximum size to one side, then answers both size hints from that minimum.
 */
#include "appearance/square_button.h"

namespace orvalis {

SquareButton::SquareButton(const QString& text, int side, QWidget* parent)
    : QPushButton(text, parent) {
    setFixedSize(side, side);
}

QSize SquareButton::sizeHint() const {
    return minimumSize();
}

QSize SquareButton::minimumSizeHint() const {
    return minimumSize();
}

} // namespace orvalis
