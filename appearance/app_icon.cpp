/*
 * Paints the application icon in code: a rounded square with a diagonal blue gradient and ten
 * white bars across it. Every measure is a fraction of the side, so one routine serves each size.
 * The icon is put together from images painted on the first call, while a single size is painted
 * afresh each time it is asked for.
 */
#include "appearance/app_icon.h"

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalis {

namespace {

constexpr int ICON_SIZES[] = {16, 32, 48, 64, 128};
// Fractions of the tallest bar's half height, from left to right; BAR_COUNT follows the length of
// this list.
constexpr double BAR_HEIGHTS[] = {0.25, 0.45, 0.7, 0.9, 0.65, 1.0, 0.55, 0.8, 0.4, 0.2};
constexpr int BAR_COUNT = static_cast<int>(sizeof(BAR_HEIGHTS) / sizeof(BAR_HEIGHTS[0]));

QImage paint_icon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);

    const double sz = size;
    QLinearGradient gradient(0, 0, sz, sz);
    gradient.setColorAt(0, QColor(QStringLiteral("#4A7DE8")));
    gradient.setColorAt(1, QColor(QStringLiteral("#2A4DB8")));
    painter.setBrush(gradient);
    const double corner = sz * 0.18;
    painter.drawRoundedRect(QRectF(0, 0, sz, sz), corner, corner);

    const double margin = sz * 0.14;
    const double total_w = sz - 2 * margin;
    const double bar_w = total_w / (BAR_COUNT * 1.7);
    // Each bar sits in the middle of a slot. At 64 px the margin is 8.96, a slot 4.608 and a bar
    // about 2.71, cut to 2 whole pixels; at 16 px a bar is 0.68, which std::max raises to 1 so
    // that it does not vanish.
    const double gap = total_w / BAR_COUNT;
    const double mid_y = sz / 2;
    const int half = BAR_COUNT / 2;
    for (int i = 0; i < BAR_COUNT; ++i) {
        const double x = margin + i * gap + (gap - bar_w) / 2;
        const double bh = BAR_HEIGHTS[i] * (sz * 0.36);
        // Most transparent at index 5: alpha is 180 there, 240 at index 0 and 228 at index 9.
        const int alpha = std::min(255, static_cast<int>(180 + 60.0 * std::abs(i - half) / half));
        painter.setBrush(QColor(255, 255, 255, alpha));
        // Whole pixels for the box, so small sizes stay crisp; the rounding stays fractional.
        const QRectF bar(static_cast<int>(x), static_cast<int>(mid_y - bh),
                         std::max(1, static_cast<int>(bar_w)), static_cast<int>(bh * 2));
        painter.drawRoundedRect(bar, bar_w / 2, bar_w / 2);
    }
    painter.end();
    return image;
}

} // namespace

QPixmap _render_app_icon(int size) {
    return QPixmap::fromImage(paint_icon(size));
}

QIcon _build_app_icon() {
    // Painted once: the application, the window and the menu bar's corner each ask at start.
    static const std::vector<QImage> images = [] {
        std::vector<QImage> painted;
        for (int size : ICON_SIZES)
            painted.push_back(paint_icon(size));
        return painted;
    }();
    // The static holds images, not pixmaps, because a pixmap needs a living QGuiApplication and a
    // static outlasts it.
    QIcon icon;
    for (const QImage& image : images)
        icon.addPixmap(QPixmap::fromImage(image));
    return icon;
}

} // namespace orvalis
