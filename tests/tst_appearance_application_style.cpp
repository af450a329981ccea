// The application's style draws the toolbar and menu bar extension arrows, made when first
// drawn, exactly as the platform style draws them: at each size, mode and pixel ratio, as a
// pixmap and painted, and in a menu bar too narrow for its menus.
#include "appearance/application_style.h"

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace orvalis;

class TestApplicationStyle : public QObject {
    Q_OBJECT

private slots:
    void arrows_match_the_platform_style_data();
    void arrows_match_the_platform_style();
    void narrow_menu_bar_shows_the_same_arrow();
};

namespace {

QImage painted(const QIcon& icon, const QSize& size, QIcon::Mode mode) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    icon.paint(&painter, QRect(QPoint(0, 0), size), Qt::AlignCenter, mode);
    return image;
}

QImage pixels(const QPixmap& pixmap) {
    return pixmap.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace

void TestApplicationStyle::arrows_match_the_platform_style_data() {
    QTest::addColumn<int>("arrow");
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("mode");
    QTest::addColumn<qreal>("ratio");
    for (const auto& [name, arrow] :
         {std::pair{"horizontal", QStyle::SP_ToolBarHorizontalExtensionButton},
          std::pair{"vertical", QStyle::SP_ToolBarVerticalExtensionButton}}) {
        for (const int side : {8, 16, 32}) {
            for (const auto& [mode_name, mode] :
                 {std::pair{"normal", QIcon::Normal}, std::pair{"disabled", QIcon::Disabled}}) {
                for (const qreal ratio : {1.0, 2.0})
                    QTest::addRow("%s %d %s x%g", name, side, mode_name, ratio)
                        << int(arrow) << side << int(mode) << ratio;
            }
        }
    }
}

void TestApplicationStyle::arrows_match_the_platform_style() {
    QFETCH(int, arrow);
    QFETCH(int, side);
    QFETCH(int, mode);
    QFETCH(qreal, ratio);
    ApplicationStyle style;
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style.baseStyle()->name()));
    QVERIFY(platform);
    const auto standard = QStyle::StandardPixmap(arrow);
    const QIcon expected = platform->standardIcon(standard);
    const QIcon deferred = style.standardIcon(standard);
    QVERIFY(!deferred.isNull());
    // A copy outlives the icon it came from, as a widget's copy does.
    const QIcon icon = QIcon(deferred);
    const QSize size(side, side);
    const auto icon_mode = QIcon::Mode(mode);
    QCOMPARE(icon.actualSize(size, icon_mode), expected.actualSize(size, icon_mode));
    QCOMPARE(icon.availableSizes(icon_mode), expected.availableSizes(icon_mode));
    const QPixmap got = icon.pixmap(size, ratio, icon_mode);
    const QPixmap want = expected.pixmap(size, ratio, icon_mode);
    QCOMPARE(got.devicePixelRatio(), want.devicePixelRatio());
    QCOMPARE(pixels(got), pixels(want));
    QCOMPARE(painted(icon, size, icon_mode), painted(expected, size, icon_mode));
}

void TestApplicationStyle::narrow_menu_bar_shows_the_same_arrow() {
    auto grab_extension = [](QStyle* style) {
        QMainWindow window;
        window.setStyle(style);
        for (int i = 0; i < 8; ++i)
            window.menuBar()->addMenu(QStringLiteral("Menu numéro %1").arg(i));
        window.menuBar()->setStyle(style);
        window.resize(160, 80);
        window.show();
        if (!QTest::qWaitForWindowExposed(&window))
            return QImage();
        QToolButton* extension = nullptr;
        for (auto* button : window.menuBar()->findChildren<QToolButton*>()) {
            if (button->isVisible())
                extension = button;
        }
        return extension ? extension->grab().toImage() : QImage();
    };
    ApplicationStyle style;
    const std::unique_ptr<QStyle> platform(QStyleFactory::create(style.baseStyle()->name()));
    const QImage want = grab_extension(platform.get());
    QVERIFY(!want.isNull());
    QCOMPARE(grab_extension(&style), want);
}

QTEST_MAIN(TestApplicationStyle)
#include "tst_appearance_application_style.moc"
