// The window in each theme, and switching the theme of a running window: every widget of
// the window and of its dialogs shows the palette's colours, a switch restyles them all,
// and texts stay as they were.
#include "app/app_actions.h"
#include "app/help_dialogs.h"
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "dictation/ui/dictation_table.h"
#include "pedal/ui/hid_capture_dialog.h"
#include "playback/ui/player_panel.h"
#include "settings/app_settings.h"
#include "support/opened_dialog.h"
#include "support/panel_parts.h"
#include "support/widget_look.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFloat16>
#include <QHeaderView>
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

// Grabs the window and its dialogs as images and compares single pixels, and the text colours of
// labels, with the palette of a named theme; a name that is not in THEMES() gets the first
// palette. One walk over the window, check_window(), is shared by the tests that start in a theme,
// switch through the settings dialog or use the menu command. Theme, style sheet and HOME belong
// to the whole process, so init() sets them before any window or settings object exists, and
// cleanup() brings the light theme back.
const Palette& palette_of(const QString& name) {
    for (const Theme& theme : THEMES()) {
        if (theme.name == name)
            return theme.colors;
    }
    return THEMES().front().colors;
}

// The colour of the window's pixel at a point of one of its widgets.
QString seen(const QImage& window, const QWidget* top, const QWidget* widget, QPoint at) {
    // mapTo() gives logical coordinates while the image is in device pixels: at a ratio of 2, the
    // point (2, 2) of a widget in the window's corner is pixel (4, 4). The widget must be inside
    // `top` or be `top` itself.
    const QPoint point = widget->mapTo(top, at) * window.devicePixelRatio();
    // Colours are compared as text, so this gives #RRGGBB in upper case, the form in which the
    // palette's strings must be written.
    return window.pixelColor(point).name(QColor::HexRgb).toUpper();
}

// Drawn by the widget itself and not copied from the screen, so another window lying over it does
// not matter.
QImage shot(QWidget& top) {
    return top.grab().toImage();
}

} // namespace

class TestAppTheme : public QObject {
    Q_OBJECT

private:
    // Declared before _window, so the folder is removed after the window even without cleanup().
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<MainWindow> _window;

    // The window as the next start builds it from a settings file with that theme.
    void restart_with_theme(const QString& theme) {
        // The running window goes first, so that the new one is built from the stored setting with
        // no other window alive.
        _window.reset();
        {
            // The block ends this settings object before the window is built. set() must accept
            // any name here: two tests store "Sombre", which is no theme's name.
            AppSettings settings;
            QVERIFY(settings.set("general.theme", theme.toStdString()));
        }
        _window = std::make_unique<MainWindow>();
        _window->show();
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

    // Chooses a theme in the settings dialog, as the user does, and confirms it.
    void choose_theme(const QString& theme) {
        test::trigger(*_window, "settings");
        auto* dialog = test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
        QVERIFY(dialog);
        bool chosen = false;
        // The theme box is recognised by its data: it holds both the wanted theme and "light".
        // findData() gives -1 for a box that lacks them, so the dialog's other boxes are left as
        // they are.
        for (QComboBox* box : dialog->findChildren<QComboBox*>()) {
            const int index = box->findData(theme);
            if (index >= 0 && box->findData(QStringLiteral("light")) >= 0) {
                box->setCurrentIndex(index);
                chosen = true;
            }
        }
        // Without this, a dialog with no fitting box would be confirmed unchanged and the failure
        // would show up later as wrong colours.
        QVERIFY(chosen);
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    }

    // The window's widgets in the palette's colours.
    static void check_window(MainWindow& w, const Palette& c) {
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        // One image serves all the pixel checks below, so the theme has to be in force before this
        // call.
        const QImage image = shot(w);

        QLabel* folder = test::folder_label(w);
        QCOMPARE(seen(image, &w, folder, QPoint(2, 2)), c.surface);
        // The last row of pixels, at height - 1, is the label's bottom border; the check above
        // reads the background inside it.
        QCOMPARE(seen(image, &w, folder, QPoint(2, folder->height() - 1)), c.border);
        QCOMPARE(test::text_colour(folder), c.text_dim);
        QCOMPARE(folder->font().pixelSize(), 11);

        for (QLabel* label :
             {test::files_label(w), test::format_label(w), test::status_pedal_label(w)}) {
            QCOMPARE(seen(image, &w, label, QPoint(1, 1)), c.surface);
            QCOMPARE(test::text_colour(label), c.text_dim);
        }
        QCOMPARE(test::text_colour(test::toolbar_pedal_label(w)), c.text_dim);

        // Counts the accent buttons while checking them; is_accent() adds 1 or 0.
        int accents = 0;
        for (QPushButton* button : test::toolbar_buttons(w)) {
            // Inside the rounded frame, away from the glyph.
            const QString want = test::is_accent(button) ? c.accent : c.surface2;
            accents += test::is_accent(button);
            // The button's name goes into the message, because a failure inside the loop would not
            // tell which button it was.
            QVERIFY2(seen(image, &w, button, QPoint(4, button->height() / 2)) == want,
                     qPrintable(button->objectName()));
            // The middle of the top edge is the frame. An accent button has its frame in the
            // accent colour too, so it shows no separate border.
            QCOMPARE(seen(image, &w, button, QPoint(button->width() / 2, 0)),
                     test::is_accent(button) ? c.accent : c.border);
        }
        // The toolbar must have exactly one accent button; with none, the loop alone would still
        // pass.
        QCOMPARE(accents, 1);

        PlayerPanel* panel = test::player_panel(w);
        // The panel's top row is an accent line, and its surface colour is read near the bottom,
        // away from that line.
        QCOMPARE(seen(image, &w, panel, QPoint(2, 0)), c.accent);
        QCOMPARE(seen(image, &w, panel, QPoint(2, panel->height() - 2)), c.surface);
        QCOMPARE(test::text_colour(test::position_label(*panel)), c.text_dim);
        QCOMPARE(test::text_colour(test::duration_label(*panel)), c.text_dim);
        QCOMPARE(test::text_colour(test::pedal_label(*panel)), c.text_dim);
        QCOMPARE(test::position_label(*panel)->font().pixelSize(), 11);
        QCOMPARE(test::pedal_label(*panel)->font().pixelSize(), 10);
        QPushButton* rewind = test::rewind_button(*panel);
        // Three pixels below the top edge, inside the frame and above the glyph.
        QCOMPARE(seen(image, &w, rewind, QPoint(rewind->width() / 2, 3)), c.surface2);
        QPushButton* play = test::play_button(*panel);
        QCOMPARE(seen(image, &w, play, QPoint(play->width() / 2, 3)), c.accent);

        DictationTable* table = test::dictation_table(w);
        // Read from the widget's palette, since these windows open no folder and so have no
        // alternate row to take a pixel from.
        QCOMPARE(table->palette().color(QPalette::AlternateBase).name().toUpper(), c.surface);
        QCOMPARE(seen(image, &w, table->horizontalHeader(), QPoint(4, 4)), c.header_bg);
        // Near the bottom left corner of the empty table, where the plain background must show.
        QCOMPARE(seen(image, &w, table->viewport(), QPoint(4, table->viewport()->height() - 4)),
                 c.bg);
    }

private slots:
    void init() {
        _home = std::make_unique<QTemporaryDir>();
        QVERIFY(_home->isValid());
        // Never the real user's settings.
        qputenv("HOME", _home->path().toLocal8Bit());
        // Starts each test from the light theme, so that a change of colours comes from the test
        // itself.
        set_theme("light");
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
    }
    // The window is destroyed before the theme changes, so it is not restyled on its way out, and
    // the home folder goes last because the settings live there.
    void cleanup() {
        _window.reset();
        set_theme("light");
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        _home.reset();
    }

    void window_and_dialogs_show_the_palette_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
        QTest::newRow("high contrast") << "high_contrast";
    }
    void window_and_dialogs_show_the_palette() {
        QFETCH(QString, theme);
        // As at start: the application takes the theme's style before the window exists.
        set_theme(theme);
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        restart_with_theme(theme);
        const Palette& c = palette_of(theme);
        QCOMPARE(COLORS, c);
        QCOMPARE(qApp->styleSheet(), APPLICATION_STYLESHEET);
        // Compared by its beginning, as the application's sheet may go on after the part built
        // from the palette.
        QVERIFY(qApp->styleSheet().startsWith(_build_stylesheet(c)));
        check_window(*_window, c);

        // The dialogs, as they open over the window.
        std::unique_ptr<QDialog> about(make_about_dialog(_window.get()));
        about->show();
        QVERIFY(QTest::qWaitForWindowExposed(about.get()));
        const QImage about_image = shot(*about);
        QCOMPARE(seen(about_image, about.get(), about.get(),
                      QPoint(about->width() / 2, about->height() - 2)),
                 c.bg);
        // The close button is found by the object name "accent".
        auto* close = about->findChild<QPushButton*>(QStringLiteral("accent"));
        QVERIFY(close);
        QCOMPARE(seen(about_image, about.get(), close, QPoint(4, close->height() / 2)), c.accent);

        AppSettings settings;
        // The window is its parent, yet it lives on the stack: it is destroyed when this function
        // ends, before cleanup() deletes the window, which would otherwise delete it as a child.
        // The capture dialog below relies on the same order.
        SettingsDialog dialog(settings, _window.get());
        // Shown with show() and not exec(), so the test goes on while it is open.
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QImage dialog_image = shot(dialog);
        QCOMPARE(seen(dialog_image, &dialog, &dialog, QPoint(1, dialog.height() - 2)), c.bg);
        // Unlike the about dialog's button, OK has the ordinary button colour and not the accent.
        QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
        QCOMPARE(seen(dialog_image, &dialog, ok, QPoint(4, ok->height() / 2)), c.surface2);

        HidCaptureDialog capture(0x07b4, 0x0218, PedalAction::Play, _window.get());
        capture.show();
        QVERIFY(QTest::qWaitForWindowExposed(&capture));
        auto* bytes = capture.findChild<QLabel*>(QStringLiteral("capture_bytes"));
        QVERIFY(bytes);
        QCOMPARE(test::text_colour(bytes), c.text_dim);
        capture.reject();
    }

    void switch_restyles_every_widget_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // The rows go into high contrast and out of it, as that theme alone adds a second part to
        // the style sheet.
        QTest::newRow("light to dark") << "light"
                                       << "dark";
        QTest::newRow("dark to light") << "dark"
                                       << "light";
        QTest::newRow("light to high contrast") << "light"
                                                << "high_contrast";
        QTest::newRow("high contrast to dark") << "high_contrast"
                                               << "dark";
    }
    void switch_restyles_every_widget() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        set_theme(from);
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        restart_with_theme(from);
        MainWindow& w = *_window;
        // Kept from before the switch, to show afterwards that restyling leaves the texts alone.
        const QString files = test::files_label(w)->text();
        const QString folder = test::folder_label(w)->text();

        choose_theme(to);

        const Palette& c = palette_of(to);
        QCOMPARE(COLORS, c);
        // High contrast appends the sheet for marked controls. The row from high contrast to dark
        // shows that this part is dropped again on leaving.
        QCOMPARE(STYLESHEET, to == "high_contrast"
                                 ? _build_stylesheet(c) + _build_marked_controls_stylesheet(c)
                                 : _build_stylesheet(c));
        QCOMPARE(qApp->styleSheet(), APPLICATION_STYLESHEET);
        check_window(w, c);

        // Only colours change (the pedal labels say the dialog held the reader).
        QCOMPARE(test::files_label(w)->text(), files);
        QCOMPARE(test::folder_label(w)->text(), folder);
    }

    // The menu's theme command goes light, dark, high contrast, light, and keeps the choice.
    void theme_command_cycles_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QStringList>("then");
        QTest::newRow("from light") << "light" << QStringList{"dark", "high_contrast", "light"};
        // "Sombre" is the label shown for the dark theme, not its stored name, so it counts as
        // unknown. Read as light, its first step leads to dark.
        QTest::newRow("from an unknown one, read as light")
            << "Sombre" << QStringList{"dark", "high_contrast"};
    }
    void theme_command_cycles() {
        QFETCH(QString, from);
        QFETCH(QStringList, then);
        // The window applies the stored theme by itself here; the test does not call set_theme()
        // for it.
        restart_with_theme(from);
        // From the stored names to the words shown in the status bar.
        const QMap<QString, QString> labels{
            {"light", "Clair"}, {"dark", "Sombre"}, {"high_contrast", "Contraste élevé"}};
        for (const QString& theme : then) {
            test::trigger(*_window, "next_theme");
            // A new settings object is asked, so the choice must have been stored and not just
            // applied to the window.
            QCOMPARE(AppSettings().value(setting::THEME), theme);
            QCOMPARE(COLORS, palette_of(theme));
            QCOMPARE(qApp->styleSheet(), APPLICATION_STYLESHEET);
            // Checked after every step, so a widget that misses one of the switches is caught even
            // if the next one puts it right.
            check_window(*_window, palette_of(theme));
            QCOMPARE(_window->statusBar()->currentMessage(), "Thème : " + labels[theme]);
        }
    }

    void an_unknown_theme_is_the_light_one() {
        // No theme has this name, so the window must fall back to the light palette.
        restart_with_theme(QStringLiteral("Sombre"));
        QCOMPARE(COLORS, palette_of("light"));
        check_window(*_window, palette_of("light"));
    }

    void bar_widgets_show_the_bar_colour_data() {
        QTest::addColumn<QString>("theme");
        QTest::newRow("light") << "light";
        QTest::newRow("dark") << "dark";
        QTest::newRow("high contrast") << "high_contrast";
    }
    void bar_widgets_show_the_bar_colour() {
        QFETCH(QString, theme);
        restart_with_theme(theme);
        MainWindow& w = *_window;
        const QImage image = w.grab().toImage();
        const qreal dpr = w.devicePixelRatioF();
        // Read after the window is built, so it is the colour of the palette then in force.
        const QColor surface(COLORS.surface);
        auto* toolbar = w.findChild<QToolBar*>();
        QVERIFY(toolbar);
        QList<QWidget*> widgets{test::toolbar_pedal_label(w), test::toolbar_volume(w),
                                test::files_label(w), test::format_label(w),
                                test::status_pedal_label(w)};
        // The spacer: the one plain widget of the toolbar.
        for (QWidget* child : toolbar->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            if (child->metaObject() == &QWidget::staticMetaObject)
                widgets.append(child);
        // Five named widgets and one spacer. A second plain widget in the toolbar would make seven
        // and fail here, as would a missing spacer.
        QCOMPARE(widgets.size(), 6);
        auto* grip = test::status_bar(w)->findChild<QSizeGrip*>();
        QVERIFY(grip);
        widgets.append(grip);
        for (QWidget* widget : widgets) {
            // A hidden widget would prove nothing: the pixel at its place would be the bar's own.
            QVERIFY(widget->isVisible());
            // A corner of the widget, where neither text nor slider groove is drawn.
            const QPoint corner = widget->mapTo(&w, QPoint(1, 1)) * dpr;
            const QColor seen_there = image.pixelColor(corner);
            // Names the widget's class and both colours, since the loop itself does not tell which
            // widget failed.
            QVERIFY2(seen_there == surface,
                     qPrintable(QStringLiteral("%1 shows %2, the bar is %3")
                                    .arg(widget->metaObject()->className(), seen_there.name(),
                                         surface.name())));
        }
    }
};

// Makes the QApplication whose style sheet the tests set and read.
QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
