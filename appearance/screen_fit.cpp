/*
 * Brings windows and dialogs within a screen's available area by cutting the sides that are too
 * long, then shifting the rectangle inside. For a dialog, fit_dialog finds the area, fits the
 * framed rectangle and applies the client part. An empty area leaves the wanted size or place
 * unchanged.
 */
#include "appearance/screen_fit.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orvalis {

QSize ScreenFit::size(const QSize& wanted) const {
    if (_available.isEmpty())
        return wanted;
    return wanted.boundedTo(_available.size());
}

QRect ScreenFit::geometry(const QRect& wanted) const {
    if (_available.isEmpty())
        return wanted;
    if (wanted.width() <= _available.width() && wanted.height() <= _available.height())
        return wanted;
    return inside(wanted);
}

QRect ScreenFit::inside(const QRect& wanted) const {
    if (_available.isEmpty())
        return wanted;
    QRect fitted(wanted.topLeft(), size(wanted.size()));
    // Past the right or bottom edge first, so that the top-left corner stays on the screen.
    fitted.moveLeft(std::min(fitted.left(), _available.right() + 1 - fitted.width()));
    // QRect::bottom() is top + height - 1, hence the + 1: in an area 1080 high from 0, a window
    // 400 high at 900 moves to 1079 + 1 - 400 = 680.
    fitted.moveTop(std::min(fitted.top(), _available.bottom() + 1 - fitted.height()));
    fitted.moveLeft(std::max(fitted.left(), _available.left()));
    fitted.moveTop(std::max(fitted.top(), _available.top()));
    return fitted;
}

QRect ScreenFit::available_for(const QRect& rect, const QWidget* widget) {
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    if (!screen && widget)
        screen = widget->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void ScreenFit::fit_dialog(QWidget* dialog) {
    const QRect framed = dialog->frameGeometry();
    const QRect client = dialog->geometry();
    // The frame's own margins stay on the screen too.
    const QMargins frame(client.left() - framed.left(), client.top() - framed.top(),
                         framed.right() - client.right(), framed.bottom() - client.bottom());
    const ScreenFit fit(available_for(framed, dialog));
    // The dialog grows to its hint but is not shrunk to it.
    const QRect wanted(client.topLeft(), client.size().expandedTo(dialog->sizeHint()));
    const QRect fitted = fit.inside(wanted.marginsAdded(frame)).marginsRemoved(frame);
    // A larger minimum would keep setGeometry from applying the fitted size, so it is lowered
    // first.
    if (dialog->minimumWidth() > fitted.width() || dialog->minimumHeight() > fitted.height())
        dialog->setMinimumSize(dialog->minimumSize().boundedTo(fitted.size()));
    dialog->setGeometry(fitted);
}

} // namespace orvalis
