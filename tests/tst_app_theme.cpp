// Switching the theme of a running window: every widget with a style of its own takes the
// new palette, texts stay as they were, and the switch works whatever exists yet.
#include "app/main_window.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "appearance/toolbar_styles.h"
#include "appearance/window_styles.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QFloat16>
#include <QLabel>
#include <QPushButton>
#include <QSizeGrip>
#include <QSlider>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

using namespace orvalis;

namespace {

const Palette& palette_of(const QString& name) {
    for (const Theme& theme : THEMES()) {
        if (theme.name == name)
            return theme.colors;
    }
    return THEMES().front().colors;
}

} // namespace

class TestAppTheme : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<MainWindow> _window;

private slots:
    void init() {
        _home = std::make_unique<QTemporaryDir>();
        QVERIFY(_home->isValid());
        // Never the real user's settings.
        qputenv("HOME", _home->path().toLocal8Bit());
        set_theme("light");
        _window = std::make_unique<MainWindow>();
    }
    void cleanup() {
        _window.reset();
        _home.reset();
    }

    void switch_restyles_every_themed_widget_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("pedal_connected");
        QTest::addColumn<QString>("chosen");
        QTest::newRow("dark, pedal connected") << "dark" << true << "dark";
        QTest::newRow("dark, no pedal") << "dark" << false << "dark";
        QTest::newRow("light, pedal connected") << "light" << true << "light";
        QTest::newRow("unknown name") << "Sombre" << false << "light";
    }
    void switch_restyles_every_themed_widget() {
        QFETCH(QString, stored);
        QFETCH(bool, pedal_connected);
        QFETCH(QString, chosen);
        MainWindow& w = *_window;
        // Start from the other theme, so nothing passes by staying as it was.
        w._settings.set("general.theme", chosen == "dark" ? "light" : "dark");
        w._apply_theme();

        const QString files = test::files_label(w)->text();
        const QString pedal_status = test::status_pedal_label(w)->text();
        const QString toolbar_pedal = test::toolbar_pedal_label(w)->text();
        QList<bool> flags;
        for (const auto& pair : w._toolbar_buttons)
            flags.append(pair.second);

        w._settings.set("general.theme", stored.toStdString());
        w._pedal_connected = pedal_connected;
        w._apply_theme();

        const Palette& colours = palette_of(chosen);
        QCOMPARE(COLORS, colours);
        QCOMPARE(STYLESHEET, _build_stylesheet(colours));
        QCOMPARE(qApp->styleSheet(), STYLESHEET);
        QCOMPARE(test::folder_label(w)->styleSheet(), dir_label_style(colours));
        for (QLabel* label :
             {test::files_label(w), test::format_label(w), test::status_pedal_label(w)})
            QCOMPARE(label->styleSheet(),
                     QString("color:" + colours["text_dim"] + ";padding:0 8px;"));
        QCOMPARE(test::toolbar_pedal_label(w)->styleSheet(),
                 QString("color:" + colours[pedal_connected ? "success" : "text_dim"] +
                         ";padding:0 10px;"));

        QList<bool> flags_after;
        int accents = 0;
        for (const auto& [button, accent] : w._toolbar_buttons) {
            flags_after.append(accent);
            accents += accent;
            QCOMPARE(button->styleSheet(),
                     accent ? toolbar_accent_button_style(colours) : toolbar_button_style(colours));
        }
        QCOMPARE(flags_after, flags);
        QCOMPARE(accents, 1);

        // Only colours change.
        QCOMPARE(test::files_label(w)->text(), files);
        QCOMPARE(test::status_pedal_label(w)->text(), pedal_status);
        QCOMPARE(test::toolbar_pedal_label(w)->text(), toolbar_pedal);
    }

    void bar_widgets_show_the_bar_colour_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
    }
    void bar_widgets_show_the_bar_colour() {
        QFETCH(QString, theme);
        MainWindow& w = *_window;
        w._settings.set("general.theme", theme.toStdString());
        w._apply_theme();
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const QImage image = w.grab().toImage();
        const qreal dpr = w.devicePixelRatioF();
        const QColor surface(COLORS["surface"]);
        auto* toolbar = w.findChild<QToolBar*>();
        QVERIFY(toolbar);
        QList<QWidget*> widgets{test::toolbar_pedal_label(w), test::toolbar_volume(w),
                                test::files_label(w), test::format_label(w),
                                test::status_pedal_label(w)};
        // The spacer: the one plain widget of the toolbar.
        for (QWidget* child : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->metaObject() == &QWidget::staticMetaObject)
                widgets.append(child);
        QCOMPARE(widgets.size(), 6);
        auto* grip = test::status_bar(w)->findChild<QSizeGrip*>();
        QVERIFY(grip);
        widgets.append(grip);
        for (QWidget* widget : widgets) {
            QVERIFY(widget->isVisible());
            // A corner of the widget, where neither text nor slider groove is drawn.
            const QPoint corner = widget->mapTo(&w, QPoint(1, 1)) * dpr;
            const QColor seen = image.pixelColor(corner);
            QVERIFY2(seen == surface, qPrintable(QStringLiteral("%1 shows %2, the bar is %3")
                                                     .arg(widget->metaObject()->className(),
                                                          seen.name(), surface.name())));
        }
    }

    void switch_before_the_widgets_exist() {
        MainWindow& w = *_window;
        // As early in construction as the first steps: nothing but the settings.
        QLabel* dir_label = std::exchange(w._dir_label, nullptr);
        QStatusBar* status_bar = std::exchange(w.status_bar, nullptr);
        QLabel* pedal_label = std::exchange(w._tb_pedal_lbl, nullptr);
        auto buttons = std::exchange(w._toolbar_buttons, {});
        auto* player = std::exchange(w.player, nullptr);
        auto* table = std::exchange(w.table, nullptr);
        auto* tree = std::exchange(w.folder_tree, nullptr);
        const QString old_style = dir_label->styleSheet();

        w._settings.set("general.theme", "dark");
        w._apply_theme();
        QCOMPARE(COLORS, palette_of("dark"));
        QCOMPARE(qApp->styleSheet(), _build_stylesheet(palette_of("dark")));
        QCOMPARE(dir_label->styleSheet(), old_style);

        w._dir_label = dir_label;
        w.status_bar = status_bar;
        w._tb_pedal_lbl = pedal_label;
        w._toolbar_buttons = buttons;
        w.player = player;
        w.table = table;
        w.folder_tree = tree;
        w._apply_theme();
        QCOMPARE(dir_label->styleSheet(), dir_label_style(palette_of("dark")));
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
