/*
 * Draws a label's text shortened in the middle to fit the present width. The shortening is worked
 * out at each paint, so nothing has to be updated when the label is resized.
 */
#include "app/elided_label.h"

#include <QPainter>
#include <QStyle>

namespace orvalis {

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    // Shortening cuts between characters and would break a tag apart if the text were read as
    // markup.
    setTextFormat(Qt::PlainText);
}

QSize ElidedLabel::minimumSizeHint() const {
    // Room for the ellipsis alone; a layout short of width takes the rest from here.
    const QMargins margins = contentsMargins();
    // The frame takes its width on both sides.
    const int frame = 2 * frameWidth();
    return {fontMetrics().horizontalAdvance(QStringLiteral("…")) + margins.left() +
                margins.right() + frame,
            QLabel::minimumSizeHint().height()};
}

QString ElidedLabel::shown_text() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, contentsRect().width());
}

void ElidedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, contentsRect(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown_text(), foregroundRole());
}

} // namespace orvalis
