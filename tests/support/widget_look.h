#pragma once

// What a widget looks like once polished under the application's style sheet: the colour
// of its text, and the colour painted at a point of it, as "#RRGGBB" like the palettes.

#include <QColor>
#include <QImage>
#include <QPoint>
#include <QString>
#include <QWidget>

namespace orvalis::test {

inline QString text_colour(QWidget* widget) {
    widget->ensurePolished();
    return widget->palette().color(widget->foregroundRole()).name(QColor::HexRgb).toUpper();
}

// `at` in the widget's own coordinates; the widget is rendered on its own, as shown.
inline QString painted_colour(QWidget* widget, QPoint at) {
    const QImage image = widget->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(QPointF(at * ratio).toPoint()).name(QColor::HexRgb).toUpper();
}

} // namespace orvalis::test
