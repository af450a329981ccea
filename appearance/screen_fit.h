#pragma once

#include <QRect>
#include <QSize>

class QWidget;

namespace orvalis {

// What a window or a dialog asks for, brought within the area of a screen that windows may
// take (QScreen::availableGeometry, in the screen's own scaled pixels): a side that fits is
// kept as asked, one that does not becomes the area's, so a small or scaled screen still
// shows every edge.
class ScreenFit {
public:
    explicit ScreenFit(const QRect& available) : _available(available) {}

    QRect available() const { return _available; }
    // `wanted`, each side at most the area's.
    QSize size(const QSize& wanted) const;
    // A window's geometry: kept where it fits; larger than the area, cut to it and moved
    // inside it. One that fits but lies partly off the screen is the window manager's.
    QRect geometry(const QRect& wanted) const;
    // A dialog's geometry: cut to the area and moved wholly inside it.
    QRect inside(const QRect& wanted) const;

    // The area of the screen `rect` opens on (the one holding its centre, else the one of
    // `widget`, else the primary); empty without a screen.
    static QRect available_for(const QRect& rect, const QWidget* widget = nullptr);
    // Sizes a shown dialog at its hint within its screen's area and keeps it inside it.
    static void fit_dialog(QWidget* dialog);

private:
    QRect _available;
};

} // namespace orvalis
