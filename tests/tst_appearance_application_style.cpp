// The application's style draws the toolbar and menu bar extension arrows, made when first
// drawn, exactly as the platform style draws them: at each size, mode, pixel ratio and
// layout direction, as a pixmap and painted, and in a menu bar or toolbar too narrow for
// what it holds.
#include "appearance/application_style.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <memory>

using namespace orvalis;

// Asks the style under test and a second style, created from the name of its base style, for the
// same thing and requires equal results, so no expected picture is stored. One test compares icons
// directly, row by row; the other puts a crowded bar in a real window and compares grabs of the
// button that appears. Enum values travel through the data columns as int and are cast back after
// fetching.
class TestApplicationStyle : public QObject {
    Q_OBJECT

private slots:
    void arrows_match_the_platform_style_data();
    void arrows_match_the_platform_style();
    void narrow_bar_shows_the_same_arrow_data();
    void narrow_bar_shows_the_same_arrow();
};

namespace {

// A new QImage holds undefined pixels, so it is cleared first; leftovers around the arrow could
// otherwise differ between equal icons.
QImage painted(const QIcon& icon, const QSize& size, QIcon::Mode mode) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    return image;
}

// QImage equality also looks at the format, so both sides are brought to one format first.
QImage pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void TestApplicationStyle::arrows_match_the_platform_style_data() {
    QTest::addColumn<int>("arrow");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qreal>("ratio");
    // -1: no option; else the option's layout direction.
    QTest::addColumn<int>("direction");
    // Each arrow gets 3 sizes x 2 modes x 2 ratios, 12 rows, plus 2 direction rows: 28 in all.
    for (const auto& [name, arrow] :
         {std::pair{"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton},
          std::pair{"vertical", QStyle::SP_ToolBarVerticalExtensionButton}}) {
        for (const int side : {8, 16, 32}) {
            for (const auto& [mode_name, mode] :
                 {std::pair{"normal", QIcon::Normal}, std::pair{"disabled", QIcon::Disabled}}) {
                for (const qreal ratio : {1.0, 2.0})
                    QTest::addRow("%s %d %s x%g", name, side, mode_name, ratio)
                        << int(arrow) << side << int(mode) << ratio << -1;
            }
        }
        // A toolbar asks with an option, whose direction picks the arrow.
        for (const auto& [direction_name, direction] :
             {std::pair{"left to right", Qt::LeftToRight},
              std::pair{"right to left", Qt::RightToLeft}}) {
            // Qt::LeftToRight is 0 and Qt::RightToLeft is 1, so neither clashes with the -1 for no
            // option.
            QTest::addRow("%s 16 normal x1 %s", name, direction_name)
                << int(arrow) << 16 << int(QIcon::Normal) << 1.0 << int(direction);
        }
    }
}

void TestApplicationStyle::arrows_match_the_platform_style() {
    QFETCH(int, arrow);
    QFETCH(int, side);
    QFETCH(int, mode);
    QFETCH(qreal, ratio);
    QFETCH(int, direction);
    ApplicationStyle style;
    // create() hands over a style without a parent, hence the unique_ptr, and returns null for a
    // name it does not know.
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style.baseStyle()->name()));
    QVERIFY(platform);
    const auto standard = QStyle::StandardPixmap(arrow);
    QStyleOption option;
    if (direction >= 0)
        option.direction = Qt::LayoutDirection(direction);
    const QStyleOption* asked = direction < 0 ? nullptr : &option;
    const QIcon expected = platform->standardIcon(standard, asked);
    const QIcon deferred = style.standardIcon(standard, asked);
    QVERIFY(!deferred.isNull());
    // A copy outlives the icon it came from, as a widget's copy does.
    const QIcon icon = QIcon(deferred);
    const QSize size(side, side);
    const auto icon_mode = QIcon::Mode(mode);
    QCOMPARE(icon.actualSize(size, icon_mode), expected.actualSize(size, icon_mode));
    QCOMPARE(icon.availableSizes(icon_mode), expected.availableSizes(icon_mode));
    // The size is in logical pixels: side 16 at ratio 2 asks for up to 32 x 32 device pixels. The
    // ratio is compared on its own because equal pixels can carry different ratios.
    const QPixmap got = icon.pixmap(size, ratio, icon_mode);
    const QPixmap want = expected.pixmap(size, ratio, icon_mode);
    QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(pixels(got), pixels(want));
    QCOMPARE(painted(icon, size, icon_mode), painted(expected, size, icon_mode));
}

void TestApplicationStyle::narrow_bar_shows_the_same_arrow_data() {
    QTest::addColumn<bool>("toolbar");
    QTest::addColumn<int>("direction");
    QTest::newRow("menu bar") << false << int(Qt::LeftToRight);
    QTest::newRow("toolbar") << true << int(Qt::LeftToRight);
    QTest::newRow("toolbar, right to left") << true << int(Qt::RightToLeft);
}

void TestApplicationStyle::narrow_bar_shows_the_same_arrow() {
    QFETCH(bool, toolbar);
    QFETCH(int, direction);
    // Gives a null image when the window is not exposed or no button is found, since QVERIFY
    // cannot return from a lambda that yields a value. setStyle takes no ownership, so the style
    // must outlive the window, which is destroyed on return.
    auto grab_extension = [&](QStyle* style) {
        QMainWindow window;
        window.setLayoutDirection(Qt::LayoutDirection(direction));
        window.setStyle(style);
        QWidget* bar = nullptr;
        if (toolbar) {
            QToolBar* tools = window.addToolBar(QStringLiteral("Outils"));
            for (int i = 0; i < 12; ++i)
                tools->addAction(QStringLiteral("Commande %1").arg(i));
            bar = tools;
        } else {
            for (int i = 0; i < 8; ++i)
                window.menuBar()->addMenu(QStringLiteral("Menu numéro %1").arg(i));
            bar = window.menuBar();
        }
        bar->setStyle(style);
        window.resize(160, 80);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QImage();
        QToolButton* extension = nullptr;
        for (auto* button : bar->findChildren<QToolButton*>()) {
            // A toolbar also holds a tool button for each action, so its extension is told apart
            // by class name, given as a string because the class is private to Qt.
            if (button->isVisible() && button->inherits("QToolBarExtension"))
                extension = button;
            if (button->isVisible() && !toolbar)
                extension = button;
        }
        return extension ? extension->grab().toImage() : QImage();
    };
    ApplicationStyle style;
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style.baseStyle()->name()));
    const QImage want = grab_extension(platform.get());
    // Two failed grabs would both be null and compare equal, so the reference must exist first.
    QVERIFY(!want.isNull());
    QCOMPARE(grab_extension(&style), want);
}

QTEST_MAIN(TestApplicationStyle)
#include "tst_appearance_application_style.moc"
