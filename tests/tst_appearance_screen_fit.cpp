// The sizes a window and a dialog ask for, brought within a screen's available area: what
// fits is kept, what does not takes the area's size and moves inside it. Areas are in the
// screen's own scaled pixels, as QScreen gives them (1280 × 800 at 1.5 is 853 × 533).
#include "appearance/screen_fit.h"

#include <QTest>

using namespace orvalis;

// Builds a ScreenFit from an available area and compares its answers with tables worked out by
// hand. The window rows check three things: the minimum size, the first size and a saved
// rectangle. The dialog rows check one wanted rectangle. A saved window whose width and height
// both fit keeps its place, even where it sticks out, and one that has to shrink is also moved
// inside on both axes. A dialog is moved inside whether or not it shrinks.
class TestScreenFit : public QObject {
    Q_OBJECT

private slots:
    void window_sizes_data();
    void window_sizes();
    void dialog_stays_inside_data();
    void dialog_stays_inside();
};

namespace {

// Larger than 1024 × 600 both ways, so the small areas below cut down even the minimum. The
// minimum column holds what is left of it, for example 853 × 533.
const QSize MINIMUM(1100, 700);
const QSize FIRST(1280, 800);
const QRect SAVED(100, 100, 1280, 800);

} // namespace

void TestScreenFit::window_sizes_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("saved");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QSize>("first");
    QTest::addColumn<QRect>("geometry");

    QTest::newRow("1920×1080, 40 px panel")
        << QRect(0, 0, 1920, 1040) << SAVED << MINIMUM << FIRST << SAVED;
    // Its size fits; where the window manager puts it is its own affair.
    QTest::newRow("1280×800") << QRect(0, 0, 1280, 800) << SAVED << MINIMUM << FIRST << SAVED;
    QTest::newRow("2560×1600 at 2") << QRect(0, 0, 1280, 800) << SAVED << MINIMUM << FIRST << SAVED;
    // Only the height is too large, 800 against 740, yet x changes as well: 100 + 1280 is 1380,
    // past 1366, so the left edge goes back to 86.
    QTest::newRow("1366×768, 28 px panel") << QRect(0, 0, 1366, 740) << SAVED << MINIMUM
                                           << QSize(1280, 740) << QRect(86, 0, 1280, 740);
    QTest::newRow("1024×600") << QRect(0, 0, 1024, 600) << SAVED << QSize(1024, 600)
                              << QSize(1024, 600) << QRect(0, 0, 1024, 600);
    QTest::newRow("1280×800 at 1.5") << QRect(0, 0, 853, 533) << SAVED << QSize(853, 533)
                                     << QSize(853, 533) << QRect(0, 0, 853, 533);
    QTest::newRow("1366×768 at 1.25, panel on top")
        << QRect(0, 24, 1093, 590) << SAVED << QSize(1093, 590) << QSize(1093, 590)
        << QRect(0, 24, 1093, 590);
    QTest::newRow("1024×600 right of another screen")
        << QRect(1920, 0, 1024, 600) << QRect(2000, 50, 1280, 800) << QSize(1024, 600)
        << QSize(1024, 600) << QRect(1920, 0, 1024, 600);
    // Only the width shrinks, from 1200 to 1024, which forces x to 0. The height of 500 at y 40
    // ends at 540, within 600, so both stay.
    QTest::newRow("1024×600, saved wider only")
        << QRect(0, 0, 1024, 600) << QRect(30, 40, 1200, 500) << QSize(1024, 600)
        << QSize(1024, 600) << QRect(0, 40, 1024, 500);
    // Smaller than the minimum: the window itself enlarges it.
    QTest::newRow("saved below the minimum") << QRect(0, 0, 1920, 1040) << QRect(10, 20, 500, 300)
                                             << MINIMUM << FIRST << QRect(10, 20, 500, 300);
    // A null area means no limit, so sizes and places come back unchanged.
    QTest::newRow("no screen") << QRect() << SAVED << MINIMUM << FIRST << SAVED;
}

void TestScreenFit::window_sizes() {
    QFETCH(QRect, available);
    QFETCH(QRect, saved);
    const ScreenFit fit(available);
    // QTEST compares with the current row's column of that name.
    QTEST(fit.size(MINIMUM), "minimum");
    QTEST(fit.size(FIRST), "first");
    QTEST(fit.geometry(saved), "geometry");
}

void TestScreenFit::dialog_stays_inside_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QRect>("wanted");
    QTest::addColumn<QRect>("fitted");

    QTest::newRow("fits") << QRect(0, 0, 1920, 1040) << QRect(600, 100, 640, 894)
                          << QRect(600, 100, 640, 894);
    QTest::newRow("taller than 800 px")
        << QRect(0, 0, 1280, 800) << QRect(320, -47, 640, 894) << QRect(320, 0, 640, 800);
    // The size fits, so only the place changes: 1024 - 440 gives 584 and 600 - 420 gives 180.
    QTest::newRow("past the bottom right")
        << QRect(0, 0, 1024, 600) << QRect(700, 400, 440, 420) << QRect(584, 180, 440, 420);
    QTest::newRow("wider and taller at 1.5")
        << QRect(0, 0, 853, 533) << QRect(-40, -60, 900, 894) << QRect(0, 0, 853, 533);
    QTest::newRow("second screen, top left of it")
        << QRect(1920, 0, 1024, 600) << QRect(1800, -20, 520, 300) << QRect(1920, 0, 520, 300);
    QTest::newRow("no screen") << QRect() << QRect(-5, -5, 640, 894) << QRect(-5, -5, 640, 894);
}

void TestScreenFit::dialog_stays_inside() {
    QFETCH(QRect, available);
    QFETCH(QRect, wanted);
    QTEST(ScreenFit(available).inside(wanted), "fitted");
}

QTEST_APPLESS_MAIN(TestScreenFit)
#include "tst_appearance_screen_fit.moc"
