// The painted icon: its sizes, the transparent corners and the ten bars, pixel for pixel.
#include "appearance/app_icon.h"

#include <QImage>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace orvalis;

namespace {

QImage image_of(const QIcon& icon, int size) {
    return icon.pixmap(QSize(size, size)).toImage().convertToFormat(QImage::Format_ARGB32);
}

// A bar pixel is mostly white over the opaque blue square, whose red never exceeds 0x4A.
bool is_bar(const QImage& image, int x, int y) {
    const QRgb pixel = image.pixel(x, y);
    return qAlpha(pixel) == 255 && qRed(pixel) > 120;
}

// The share of the pixel that lies inside the square with rounded corners of radius r.
double coverage(int x, int y, int size, double r) {
    constexpr int steps = 16;
    int inside = 0;
    for (int i = 0; i < steps; ++i) {
        for (int j = 0; j < steps; ++j) {
            const double px = x + (i + 0.5) / steps;
            const double py = y + (j + 0.5) / steps;
            const double cx = std::clamp(px, r, size - r);
            const double cy = std::clamp(py, r, size - r);
            if (std::hypot(px - cx, py - cy) <= r)
                ++inside;
        }
    }
    return double(inside) / (steps * steps);
}

} // namespace

class TestAppIcon : public QObject {
    Q_OBJECT

private slots:
    void five_sizes() {
        const QIcon icon = _build_app_icon();
        QCOMPARE(icon.availableSizes(),
                 QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}, {128, 128}}));
        for (const QSize& size : icon.availableSizes())
            QCOMPARE(icon.pixmap(size).size(), size);
    }

    void transparent_outside_the_square_data() {
        QTest::addColumn<int>("size");
        for (int size : {16, 32, 48, 64, 128, 256})
            QTest::addRow("%d", size) << size;
    }
    void transparent_outside_the_square() {
        QFETCH(int, size);
        const QImage image =
            _render_app_icon(size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        const double r = size * 0.18;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                // Antialiasing may shade a pixel the edge crosses, never one wholly outside.
                const double inside = coverage(x, y, size, r);
                const int alpha = qAlpha(image.pixel(x, y));
                const QString where =
                    QString("%1,%2: alpha %3, coverage %4").arg(x).arg(y).arg(alpha).arg(inside);
                if (inside == 0)
                    QVERIFY2(alpha == 0, qPrintable(where));
                else
                    QVERIFY2(alpha <= 255 * inside + 40, qPrintable(where));
            }
        }
        QVERIFY(qAlpha(image.pixel(0, 0)) < 64);
        QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), qAlpha(image.pixel(0, 0)));
        // The square itself is opaque.
        QCOMPARE(qAlpha(image.pixel(size / 2, 1)), 255);
        QCOMPARE(qAlpha(image.pixel(1, size / 2)), 255);
        QCOMPARE(qAlpha(image.pixel(size - 2, size - 2 - int(r))), 255);
    }

    void bar_geometry_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QList<int>>("lefts");
        QTest::addColumn<QList<int>>("tops");
        QTest::addColumn<QList<int>>("heights");
        QTest::addColumn<int>("width");
        QTest::newRow("16") << 16 << QList<int>{2, 3, 4, 5, 7, 8, 9, 10, 11, 12}
                            << QList<int>{6, 5, 3, 2, 4, 2, 4, 3, 5, 6}
                            << QList<int>{2, 5, 8, 10, 7, 11, 6, 9, 4, 2} << 1;
        QTest::newRow("128") << 128 << QList<int>{19, 29, 38, 47, 56, 65, 75, 84, 93, 102}
                             << QList<int>{52, 43, 31, 22, 34, 17, 38, 27, 45, 54}
                             << QList<int>{23, 41, 64, 82, 59, 92, 50, 73, 36, 18} << 5;
    }
    void bar_geometry() {
        QFETCH(int, size);
        QFETCH(QList<int>, lefts);
        QFETCH(QList<int>, tops);
        QFETCH(QList<int>, heights);
        QFETCH(int, width);
        const QImage image = image_of(_build_app_icon(), size);

        // Exactly the bars' columns hold white.
        QList<int> expected_columns;
        for (int left : lefts) {
            for (int x = left; x < left + width; ++x)
                expected_columns.append(x);
        }
        QList<int> columns;
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < size; ++y) {
                if (is_bar(image, x, y)) {
                    columns.append(x);
                    break;
                }
            }
        }
        QCOMPARE(columns, expected_columns);

        // The middle column of each bar runs from its top over its whole height.
        QList<int> found_tops, found_heights;
        for (int left : lefts) {
            const int x = left + width / 2;
            int top = -1, bottom = -1;
            for (int y = 0; y < size; ++y) {
                if (is_bar(image, x, y)) {
                    if (top < 0)
                        top = y;
                    bottom = y;
                }
            }
            found_tops.append(top);
            found_heights.append(bottom - top + 1);
        }
        QCOMPARE(found_tops, tops);
        QCOMPARE(found_heights, heights);
    }

    void bar_alpha() {
        // Recovered from the blend with the square: the pixel below-left of a bar's middle lies
        // on the same diagonal of the gradient, so it shows the colour under the bar.
        const QImage image = image_of(_build_app_icon(), 128);
        const QList<int> lefts{19, 29, 38, 47, 56, 65, 75, 84, 93, 102};
        const QList<int> expected{240, 228, 216, 204, 192, 180, 192, 204, 216, 228};
        for (int i = 0; i < lefts.size(); ++i) {
            const int x = lefts[i] + 2;
            const int y = 64;
            const int shift = 3; // to the column before the bar
            const QRgb under = image.pixel(x - shift, y + shift);
            QVERIFY(!is_bar(image, x - shift, y + shift));
            const QRgb over = image.pixel(x, y);
            const double alpha = 255.0 * (qRed(over) - qRed(under)) / (255.0 - qRed(under));
            QVERIFY2(std::abs(alpha - expected[i]) <= 3,
                     qPrintable(QString("bar %1: alpha %2").arg(i).arg(alpha)));
        }
    }

    void painted_the_same_every_time() {
        const QIcon first = _build_app_icon();
        const QIcon second = _build_app_icon();
        for (int size : {16, 32, 48, 64, 128}) {
            QCOMPARE(image_of(first, size), image_of(second, size));
            QCOMPARE(image_of(first, size),
                     _render_app_icon(size).toImage().convertToFormat(QImage::Format_ARGB32));
        }
    }
};

QTEST_MAIN(TestAppIcon)
#include "tst_appearance_app_icon.moc"
