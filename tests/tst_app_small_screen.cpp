// The window and its dialogs on a netbook's 1024 × 600 screen and on a 1280 × 800 screen
// scaled to 150 % (853 × 533 of Qt's pixels): the window takes the screen rather than its
// usual 1280 × 800, the player panel and the status bar stay on it, and the settings dialog
// keeps OK and Annuler in sight, as do the help dialogs. The offscreen platform gives the
// two screens side by side.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "support/app_fixture.h"
#include "support/opened_dialog.h"
#include "support/scripted_prompter.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace orvalis;

class TestAppSmallScreen : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void window_and_dialogs_fit_data();
    void window_and_dialogs_fit();
};

namespace {

// Both screens of the platform, as the offscreen platform reads them.
const QByteArray SCREENS = R"({
    "windowFrameMargins": false,
    "screens": [
        { "name": "netbook", "x": 0, "y": 0, "width": 1024, "height": 600,
          "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1 },
        { "name": "scaled", "x": 1024, "y": 0, "width": 1280, "height": 800,
          "logicalDpi": 144, "logicalBaseDpi": 96, "dpr": 1 }
    ]
})";

QScreen* screen_named(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->name() == name)
            return screen;
    }
    return nullptr;
}

// Where a widget is on the screen, in the screen's pixels.
QRect on_screen(const QWidget* widget) {
    return QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size());
}

} // namespace

void TestAppSmallScreen::initTestCase() {
    QCOMPARE(QGuiApplication::screens().size(), 2);
    QVERIFY(screen_named(QStringLiteral("netbook")));
    QVERIFY(screen_named(QStringLiteral("scaled")));
    // The scaled screen's area as a window sees it.
    QCOMPARE(screen_named(QStringLiteral("scaled"))->availableGeometry().size(), QSize(853, 533));
}

void TestAppSmallScreen::window_and_dialogs_fit_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<QByteArray>("settings");

    // No settings file: the usual place, on the first screen.
    QTest::newRow("1024×600, first start") << QStringLiteral("netbook") << QByteArray();
    QTest::newRow("1280×800 at 1.5, saved 1280×800")
        << QStringLiteral("scaled")
        << QByteArray(R"({"window": {"x": 1124, "y": 100, "width": 1280, "height": 800}})");
}

void TestAppSmallScreen::window_and_dialogs_fit() {
    QFETCH(QString, screen);
    QFETCH(QByteArray, settings);
    test::AppFixture fixture;
    QVERIFY(fixture.valid());
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
    if (!settings.isEmpty())
        fixture.settings(settings);
    const QRect area = screen_named(screen)->availableGeometry();

    test::ScriptedPrompter prompter;
    MainWindow window(&prompter);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(window.screen()->name(), screen);
    QCOMPARE(window.geometry(), area);
    QVERIFY(window.minimumWidth() <= area.width() && window.minimumHeight() <= area.height());
    const PlayerPanel* panel = test::player_panel(window);
    QCOMPARE(panel->height(), 180);
    QVERIFY2(area.contains(on_screen(panel)), qPrintable(QStringLiteral("%1,%2 %3×%4")
                                                             .arg(on_screen(panel).x())
                                                             .arg(on_screen(panel).y())
                                                             .arg(panel->width())
                                                             .arg(panel->height())));
    QVERIFY(test::status_bar(window)->isVisible());
    QVERIFY(area.contains(on_screen(test::status_bar(window))));
    QVERIFY(test::dictation_table(window)->viewport()->height() > 0);
    // Every command's button is on the toolbar; the pedal label, also in the status bar,
    // may go behind the extension button, which then shows.
    const QToolBar* toolbar = window.findChild<QToolBar*>(QStringLiteral("toolbar"));
    const QList<QPushButton*> buttons = toolbar->findChildren<QPushButton*>();
    QVERIFY(buttons.size() >= 10);
    for (const QPushButton* button : buttons)
        QVERIFY2(button->isVisible() && area.contains(on_screen(button)),
                 qPrintable(button->objectName()));
    if (!test::toolbar_pedal_label(window)->isVisible()) {
        const auto* extension =
            toolbar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        QVERIFY(extension->isVisible() && area.contains(on_screen(extension)));
    }

    test::trigger(window, "settings");
    auto* dialog = test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
    QVERIFY(dialog);
    QVERIFY(QTest::qWaitForWindowExposed(dialog));
    QVERIFY(area.contains(dialog->frameGeometry()));
    QPushButton* ok = dialog->findChild<QDialogButtonBox*>(QStringLiteral("settings_buttons"))
                          ->button(QDialogButtonBox::Ok);
    QVERIFY(ok->isVisible());
    QVERIFY(area.contains(on_screen(ok)));
    // What the screen cannot hold scrolls; every tab is there once scrolled to.
    QVERIFY(
        dialog->findChild<QWidget*>(QStringLiteral("settings_tabs"))->height() >=
        dialog->findChild<QWidget*>(QStringLiteral("settings_tabs"))->minimumSizeHint().height());
    dialog->reject();

    for (const char* help : {"about", "device_help"}) {
        test::trigger(window, help);
        QWidget* shown = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (top != &window && top->isVisible() && qobject_cast<QDialog*>(top))
                shown = top;
        }
        QVERIFY2(shown, help);
        QVERIFY(QTest::qWaitForWindowExposed(shown));
        QVERIFY2(area.contains(shown->frameGeometry()), help);
        qobject_cast<QDialog*>(shown)->reject();
    }
}

int main(int argc, char** argv) {
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screens.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly) || config.write(SCREENS) < 0)
        qFatal("cannot write the screens");
    config.close();
    // Not QTEST_MAIN: its 96 dpi would undo the second screen's scale.
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    QApplication app(argc, argv);
    TestAppSmallScreen test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_app_small_screen.moc"
