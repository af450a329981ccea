// The main window as a typist first meets it: title, geometry, menus, toolbar, the
// settings file written at close, the theme in force from the start, the help dialogs.
#include "app/app_info.h"
#include "app/help_dialogs.h"
#include "app/help_texts.h"
#include "app/main_window.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "playback/ui/player_panel.h"
#include "support/default_settings.h"
#include "support/panel_parts.h"
#include "support/scripted_prompter.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>

#include <memory>

using namespace orvalis;

namespace {

// The directory under the temporary home where the window finds and leaves its settings once init
// has pointed HOME there. quit_writes_only_the_settings_file proves the path by reading back what
// a close wrote to it.
QString settings_file(const QTemporaryDir& home) {
    return home.filePath(QStringLiteral(".config/Orvalis/settings.json"));
}

// Puts a settings file in place before a MainWindow is built; written later it would miss the
// constructor, which is where the tests see the stored values take effect. The directory is
// spelled here as well as in settings_file, so the two must change together. The text goes in byte
// for byte, which lets callers store damaged or empty files, and the QFile destructor flushes it
// before the caller goes on.
void write_settings(const QTemporaryDir& home, const QByteArray& text) {
    QDir().mkpath(home.filePath(QStringLiteral(".config/Orvalis")));
    QFile file(settings_file(home));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// A file that cannot be opened reads the same as an empty one, so tests that care about absence
// ask QFile::exists instead.
QByteArray read_file(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Finds a top-level menu by the title test::shown_text gives, the same form the menu test
// compares. Entries of the bar without a menu are skipped, and nullptr means no title matched.
QMenu* menu_titled(QMainWindow& window, const QString& title) {
    for (QAction* action : window.menuBar()->actions())
        if (action->menu() && test::shown_text(action->text()) == title)
            return action->menu();
    return nullptr;
}

// "separator" for a separator line, else "text|shortcut".
QStringList describe(QMenu* menu) {
    QStringList rows;
    // The separator test comes first, as a separator would otherwise give a row with no text. An
    // entry without a shortcut keeps its bar, as in "À propos|". PortableText keeps key names such
    // as Ctrl+Up the same on every platform and in every language.
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            rows << QStringLiteral("separator");
        else
            rows << action->text() + QLatin1Char('|') +
                        action->shortcut().toString(QKeySequence::PortableText);
    }
    return rows;
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data supplies rows, with init before and cleanup after every run. A test first writes a
// settings file if it needs one, then builds its own MainWindow, then inspects it through the
// helpers in test. What outlives a window is process-wide: HOME, the theme and the application
// style sheet.
class TestAppShell : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void first_start_shows_an_empty_window();
    void menus_have_their_entries_and_shortcuts_data();
    void menus_have_their_entries_and_shortcuts();
    void corner_icon_names_the_version();
    void toolbar_has_its_buttons();
    void toolbar_buttons_run_the_menu_entries();
    void quit_writes_only_the_settings_file();
    void unreadable_settings_are_kept_and_told_data();
    void unreadable_settings_are_kept_and_told();
    void stored_theme_is_in_force_from_the_start_data();
    void stored_theme_is_in_force_from_the_start();
    void small_saved_geometry_is_enlarged_to_the_minimum();
    void volume_sliders_follow_each_other();
    void saved_skip_delay_is_in_force_from_the_start();
    void device_help_text_by_platform_data();
    void device_help_text_by_platform();
    void about_dialog_shows_name_version_and_components();

private:
    // Held by pointer so that each run can have a new directory; destroying the QTemporaryDir
    // removes it with its contents.
    std::unique_ptr<QTemporaryDir> _home;
};

// Gives each run an empty home, so settings saved by one test cannot be read by the next.
void TestAppShell::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // Must come before a window is built, since the settings path is derived from HOME.
    qputenv("HOME", _home->path().toUtf8());
    // The theme is global and survives a window, so a test that ended in dark would otherwise
    // colour the next one.
    set_theme(QStringLiteral("light"));
}

// The windows are locals of the test functions and are gone by now, so whatever they write at
// close has been written before the directory is removed.
void TestAppShell::cleanup() {
    _home.reset();
}

// With no settings file the window takes its defaults. It is not shown here, so these values must
// already hold when the constructor returns.
void TestAppShell::first_start_shows_an_empty_window() {
    MainWindow window;
    QCOMPARE(window.windowTitle(), QStringLiteral("Orvalis"));
    QCOMPARE(window.geometry(), QRect(100, 100, 1280, 800));
    QCOMPARE(window.minimumSize(), QSize(1100, 700));
    QCOMPARE(test::folder_label(window)->text(), QStringLiteral("  Aucun dossier ouvert"));
    QVERIFY(test::format_label(window)->text().isEmpty());
    QCOMPARE(test::player_panel(window)->height(), 180);
    // Building a window must not create the file; that waits for the close.
    QVERIFY(!QFile::exists(settings_file(*_home)));
}

// One row per menu, in the order of the menu bar. The rows have the form describe produces and are
// compared whole, so double spaces and emoji count. Nothing splits them at the bar: "🔊  Volume
// +|+" is simply the text, a bar and the shortcut "+".
void TestAppShell::menus_have_their_entries_and_shortcuts_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("Fichier") << QStringLiteral("Fichier")
                             << QStringList{QStringLiteral("📂  Ouvrir un dossier…|Ctrl+O"),
                                            QStringLiteral("➕  Ajouter des fichiers…|Ctrl+Shift+O"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("🕘  Récemment ouvert|"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("💾  Enregistrer la liste|Ctrl+S"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("Quitter|Ctrl+Q")};
    QTest::newRow("Lecture") << QStringLiteral("Lecture")
                             << QStringList{QStringLiteral("▶ / ⏸  Lecture / Pause|Space"),
                                            QStringLiteral("⏹  Stop|S"),
                                            QStringLiteral("⏪  Reculer|Left"),
                                            QStringLiteral("⏩  Avancer|Right"),
                                            QStringLiteral("⏮  Début|Home"),
                                            QStringLiteral("⏭  Fin|End"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("🔊  Volume +|+"),
                                            QStringLiteral("🔉  Volume -|-"),
                                            QStringLiteral("🔇  Muet / Actif|M"),
                                            QStringLiteral("🎧  Canaux|"),
                                            QStringLiteral("📢  Amplification|"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("🐇  Vitesse +|]"),
                                            QStringLiteral("🐢  Vitesse -|["),
                                            QStringLiteral("separator"),
                                            QStringLiteral("🕒  Copier l'horodatage|Ctrl+T"),
                                            QStringLiteral("separator"),
                                            QStringLiteral("⬆  Fichier précédent|Ctrl+Up"),
                                            QStringLiteral("⬇  Fichier suivant|Ctrl+Down"),
                                            QStringLiteral("✅  Terminer et suivante|Ctrl+Enter")};
    QTest::newRow("Périphérique") << QStringLiteral("Périphérique")
                                  << QStringList{QStringLiteral("🔄  Reconnecter le pédalier|"),
                                                 QStringLiteral("🔍  Détecter les périphériques|")};
    QTest::newRow("Outils") << QStringLiteral("Outils")
                            << QStringList{QStringLiteral("⚙️  Paramètres…|Ctrl+,"),
                                           QStringLiteral("🌓  Changer de thème|")};
    QTest::newRow("Aide") << QStringLiteral("Aide")
                          << QStringList{QStringLiteral("À propos|"),
                                         QStringLiteral("📋  Règle udev pédalier|"),
                                         QStringLiteral("⌨️  Raccourcis clavier|F1")};
}

// Builds a new window for each of the five rows, so the order of the menu titles is checked again
// each time along with the entries of one menu.
void TestAppShell::menus_have_their_entries_and_shortcuts() {
    QFETCH(QString, title);
    QFETCH(QStringList, rows);
    MainWindow window;
    QStringList titles;
    for (QAction* action : window.menuBar()->actions())
        titles << test::shown_text(action->text());
    // The extra parentheses keep the commas inside the braces from being taken as separate macro
    // arguments.
    QCOMPARE(titles, (QStringList{"Fichier", "Lecture", "Périphérique", "Outils", "Aide"}));
    QMenu* menu = menu_titled(window, title);
    // Ends the test here when the title is not found, before describe would dereference the null
    // menu.
    QVERIFY(menu);
    QCOMPARE(describe(menu), rows);
    // Only finishing and the time stamp wait for a loaded dictation.
    for (QAction* action : menu->actions())
        QCOMPARE(action->isEnabled(), action != test::window_action(window, "finish_and_next") &&
                                          action != test::window_action(window, "copy_time_stamp"));
}

// The cast gives null both when the corner is empty and when it holds something other than a
// label.
void TestAppShell::corner_icon_names_the_version() {
    MainWindow window;
    auto* corner = qobject_cast<QLabel*>(window.menuBar()->cornerWidget(Qt::TopLeftCorner));
    QVERIFY(corner);
    // The version is written out rather than taken from the application, so a new version number
    // means changing this line and the one in the about dialog test.
    QCOMPARE(corner->toolTip(), QStringLiteral("Orvalis v1.2.0"));
    QCOMPARE(corner->pixmap().size(), QSize(20, 20));
}

// Checks the toolbar of an unshown window by position: the two lists below and the buttons run in
// parallel, and entry i of each describes the same button.
void TestAppShell::toolbar_has_its_buttons() {
    MainWindow window;
    auto* toolbar = window.findChild<QToolBar*>();
    QVERIFY(toolbar);
    QCOMPARE(toolbar->windowTitle(), QStringLiteral("Contrôles"));
    QVERIFY(!toolbar->isMovable());

    const QStringList glyphs{"📂",      "➕", "💾", "⏮️", "⏪️", "▶️", "⏩️", "⏭️",
                             "⏹️", "⏫", "⏬", "✅",      "🔇",      "⚙️", "❓"};
    // The tips show keys as a French typist reads them, ← and Espace, where the menu rows have the
    // portable names Left and Space. Spaces are compared too, such as the three in "Fichier
    // suivant   Ctrl+↓".
    const QStringList tips{"Ouvrir un dossier  Ctrl+O",
                           "Ajouter des fichiers  Ctrl+Shift+O",
                           "Enregistrer  Ctrl+S",
                           "Début  Home",
                           "Reculer  ←",
                           "Lecture / Pause  Espace",
                           "Avancer  →",
                           "Fin  End",
                           "Stop  S",
                           "Fichier précédent  Ctrl+↑",
                           "Fichier suivant   Ctrl+↓",
                           "Terminer et suivante  Ctrl+Entrée",
                           "Muet  M",
                           "Paramètres  Ctrl+,",
                           "À propos"};
    const QList<QPushButton*> buttons = test::toolbar_buttons(window);
    // Stops the test on a missing or extra button, so the loop cannot index past the end of either
    // list.
    QCOMPARE(buttons.size(), glyphs.size());
    for (int i = 0; i < glyphs.size(); ++i) {
        QPushButton* button = buttons[i];
        const bool accent = test::is_accent(button);
        QCOMPARE(button->text(), glyphs[i]);
        QCOMPARE(button->toolTip(), tips[i]);
        // Only button 5, play and pause, is the accent button, and it alone is 40 pixels square;
        // the others are 36.
        QCOMPARE(accent, i == 5);
        QCOMPARE(button->size(), accent ? QSize(40, 40) : QSize(36, 36));
        QCOMPARE(button->cursor().shape(), Qt::PointingHandCursor);
    }
    // The glyphs that carry an emoji variation selector, and those that do not.
    QCOMPARE(glyphs[5], QString::fromUtf16(u"\u25B6\uFE0F"));
    // The selector U+FE0F is invisible in most editors, so an edit could drop or add it unnoticed
    // in the lists above. Here "⏫" must be the single unit U+23EB, while the play glyph must be
    // two units.
    QCOMPARE(glyphs[9], QString::fromUtf16(u"\u23EB"));

    // The tip has the true minus sign U+2212, not the hyphen found in the menu text, hence the
    // escape.
    QCOMPARE(test::toolbar_volume(window)->toolTip(), QString::fromUtf16(u"Volume  +  /  \u2212"));
    QCOMPARE(test::toolbar_volume(window)->minimum(), 0);
    QCOMPARE(test::toolbar_volume(window)->maximum(), 100);
    // Without a settings file the volume starts at the top of its range.
    QCOMPARE(test::toolbar_volume(window)->value(), 100);
    QCOMPARE(test::toolbar_volume(window)->size(), QSize(80, 20));
    QCOMPARE(test::toolbar_pedal_label(window)->text(),
             QString::fromUtf16(u"🦶 Pédalier: \u2014"));
}

// Each toolbar button runs the action of its menu entry and is enabled as that action is.
void TestAppShell::toolbar_buttons_run_the_menu_entries() {
    MainWindow window;
    const QList<QPushButton*> buttons = test::toolbar_buttons(window);
    // Action names in toolbar order, parallel to the buttons; a button moved on the toolbar must
    // move here as well as in the glyph and tip lists.
    const QStringList names{"open_folder", "add_files",     "save_list",    "go_to_start",
                            "skip_back",   "play_pause",    "skip_forward", "go_to_end",
                            "stop",        "previous_file", "next_file",    "finish_and_next",
                            "mute",        "settings",      "about"};
    QCOMPARE(buttons.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QAction* action = test::window_action(window, qPrintable(names[i]));
        QPushButton* button = buttons[i];
        // The action carries two texts: text() is the menu entry with its words, iconText() the
        // glyph alone, which is what the button shows.
        QCOMPARE(button->text(), action->iconText());
        QCOMPARE(button->toolTip(), action->toolTip());
        // Enabled from the start, but for finishing, which waits for a loaded dictation.
        QCOMPARE(button->isEnabled(), names[i] != QLatin1String("finish_and_next"));
        // Starting from enabled gives a known state even for finish_and_next, which begins
        // disabled. Switching off and on again then shows the button following both ways, and
        // leaves every action enabled for the click further down.
        action->setEnabled(true);
        QVERIFY(button->isEnabled());
        action->setEnabled(false);
        QVERIFY(!button->isEnabled());
        action->setEnabled(true);
        QVERIFY(button->isEnabled());
    }

    // Mute, from the button and from the menu entry's shortcut alike.
    QAction* mute = test::window_action(window, "mute");
    // Counts signals, so a click that reached the action twice would fail even though two toggles
    // would leave the sound as it was.
    QSignalSpy triggered(mute, &QAction::triggered);
    // Index 12 is "mute" in the names above. The click mutes, and triggering the action directly
    // afterwards undoes it, so both routes reach the same player state.
    buttons[12]->click();
    QCOMPARE(triggered.count(), 1);
    QVERIFY(test::player_controller(window)->is_muted());
    mute->trigger();
    QVERIFY(!test::player_controller(window)->is_muted());
}

// The inner block destroys the window before the file is read, so the comparison sees the final
// contents on disk.
void TestAppShell::quit_writes_only_the_settings_file() {
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QAction* quit = nullptr;
        for (QAction* action : menu_titled(window, QStringLiteral("Fichier"))->actions())
            if (action->text() == QStringLiteral("Quitter"))
                quit = action;
        QVERIFY(quit);
        // Differs from the default 100, 100, 1280 × 800 in all four numbers, so a file holding
        // defaults instead of the real geometry would fail. The size also stays above the 1100 ×
        // 700 minimum, which would otherwise change it.
        window.setGeometry(120, 140, 1300, 820);
        quit->trigger();
        // Checked with no waiting: triggering Quitter must have closed the window by the time it
        // returns.
        QVERIFY(!window.isVisible());
    }
    // The whole file is compared as bytes, so key order, indentation and the default values all
    // count.
    const QByteArray expected = test::default_settings_file(120, 140, 1300, 820);
    QCOMPARE(read_file(settings_file(*_home)), expected);
    // Nothing else: no list file, no stray files beside the settings file.
    QCOMPARE(QDir(_home->filePath(QStringLiteral(".config/Orvalis")))
                 .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{QStringLiteral("settings.json")});
}

// The reason is the part of the message in brackets. Lines and columns count from 1: in the second
// line the two leading spaces are columns 1 and 2, the comma after "dark" is column 49, and the
// brace that follows it is column 50.
void TestAppShell::unreadable_settings_are_kept_and_told_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("reason");
    QTest::newRow("trailing comma")
        << QByteArray("{\n  \"general\": {\"author\": \"Marie\", \"theme\": \"dark\",}\n}")
        << QStringLiteral("ligne 2, colonne 50 : « } » inattendu");
    QTest::newRow("empty") << QByteArray() << QStringLiteral("le fichier est vide");
}

// Follows a damaged file through start and close: the window warns and uses defaults, the old
// bytes move to a copy, and the close writes a new file. An empty file has nothing to preserve, so
// it gets the warning but no copy.
void TestAppShell::unreadable_settings_are_kept_and_told() {
    QFETCH(QByteArray, file);
    QFETCH(QString, reason);
    write_settings(*_home, file);
    const QString path = settings_file(*_home);
    const QString copy = path + QStringLiteral(".illisible");
    {
        // Declared before the window, which holds a pointer to it, so that it is destroyed after
        // the window.
        test::ScriptedPrompter prompter;
        MainWindow window(&prompter);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Told once, in French, with where the old file went; the window is usable.
        QTRY_COMPARE(prompter.boxes.size(), 1);
        const test::ScriptedPrompter::Box& box = prompter.boxes.first();
        QCOMPARE(box.title, QStringLiteral("Paramètres illisibles"));
        QCOMPARE(box.icon, Prompter::Icon::Warning);
        // Both placeholders are filled by one call to arg, so a percent sign within the path could
        // not be mistaken for the second one.
        QString expected = QStringLiteral("Les paramètres n'ont pas pu être lus dans %1 (%2).\n"
                                          "Les paramètres par défaut sont utilisés.")
                               .arg(QDir::toNativeSeparators(path), reason);
        // The sentence about the kept copy appears only when there is one.
        if (!file.isEmpty())
            expected += QStringLiteral("\n\nL'ancien fichier est conservé sous :\n%1")
                            .arg(QDir::toNativeSeparators(copy));
        QCOMPARE(box.text, expected);
        window.close();
    }
    // The close wrote the defaults, and only after the damaged file was kept.
    QVERIFY(read_file(path).startsWith("{\n  \"pedal\": {"));
    if (file.isEmpty())
        QVERIFY(!QFile::exists(copy));
    else
        QCOMPARE(read_file(copy), file);
}

// Each stored value is raw JSON, placed as it is after the key, so strings bring their own quotes.
// Only the exact string "dark" selects dark: another case, a number, null or a list falls back to
// light without stopping the start.
void TestAppShell::stored_theme_is_in_force_from_the_start_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("expected");
    QTest::newRow("dark") << QByteArray("\"dark\"") << QStringLiteral("dark");
    QTest::newRow("light") << QByteArray("\"light\"") << QStringLiteral("light");
    QTest::newRow("Dark") << QByteArray("\"Dark\"") << QStringLiteral("light");
    QTest::newRow("number") << QByteArray("5") << QStringLiteral("light");
    QTest::newRow("null") << QByteArray("null") << QStringLiteral("light");
    QTest::newRow("list") << QByteArray("[\"dark\"]") << QStringLiteral("light");
}

// Since init has set light, the dark row passes only if building the window applies the stored
// theme. The check goes from the global colours to the style sheet and on to the colours widgets
// really get.
void TestAppShell::stored_theme_is_in_force_from_the_start() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, expected);
    // For the first row this gives {"general": {"theme": "dark"}}.
    write_settings(*_home, "{\"general\": {\"theme\": " + stored + "}}");
    const Palette& palette =
        expected == QStringLiteral("dark") ? THEMES()[1].colors : THEMES()[0].colors;
    MainWindow window;
    QCOMPARE(COLORS, palette);
    // The order matters as well as the content: the general rules come first and the widget rules
    // after them.
    QCOMPARE(qApp->styleSheet(), _build_stylesheet(palette) + _build_widget_stylesheet(palette));
    const auto background = [](QWidget* widget) {
        // A style sheet reaches a widget when it is polished, which normally happens at its first
        // show. This window is not shown, so without the call the palette could still hold the
        // colours from before.
        widget->ensurePolished();
        // name() gives lower-case hex digits, hence toUpper before comparing with the palette's
        // strings.
        return widget->palette().color(widget->backgroundRole()).name().toUpper();
    };
    QCOMPARE(background(test::folder_label(window)), palette.surface);
    // Button 5 is the accent button and button 0 a plain one, so the two checks cover both button
    // styles.
    QCOMPARE(background(test::toolbar_buttons(window)[5]), palette.accent);
    QCOMPARE(background(test::toolbar_buttons(window)[0]), palette.surface2);
}

// Position and size are treated apart: the saved corner 10, 20 is kept, while 500 × 300 is raised
// to 1100 × 700.
void TestAppShell::small_saved_geometry_is_enlarged_to_the_minimum() {
    write_settings(*_home, "{\"window\": {\"x\": 10, \"y\": 20, \"width\": 500, \"height\": 300}}");
    MainWindow window;
    QCOMPARE(window.geometry().topLeft(), QPoint(10, 20));
    QCOMPARE(window.geometry().size(), QSize(1100, 700));
}

// Changes the volume from the panel, then from the toolbar, then through the controller. Each step
// expects a value the sliders did not have before, so a slider that failed to follow would show.
void TestAppShell::volume_sliders_follow_each_other() {
    MainWindow window;
    test::volume_slider(*test::player_panel(window))->setValue(40);
    QCOMPARE(test::toolbar_volume(window)->value(), 40);
    test::toolbar_volume(window)->setValue(70);
    QCOMPARE(test::volume_slider(*test::player_panel(window))->value(), 70);
    test::toolbar_volume(window)->setValue(95);
    // One step up from 95 must end at 100, the top of the range, on both sliders.
    test::player_controller(window)->volume_up();
    QCOMPARE(test::volume_slider(*test::player_panel(window))->value(), 100);
    QCOMPARE(test::toolbar_volume(window)->value(), 100);
}

// The file holds a single key; the other groups may be absent, and the value must reach the player
// controller while the window is built.
void TestAppShell::saved_skip_delay_is_in_force_from_the_start() {
    write_settings(*_home, "{\"pedal\": {\"skip_ms\": 5000}}");
    MainWindow window;
    QCOMPARE(test::player_controller(window)->skip_ms(), 5000);
}

// The platform travels as an int and is turned back into the enum by the test. macOS shares the
// menu text and title of Linux; only Windows has its own.
void TestAppShell::device_help_text_by_platform_data() {
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("menu");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("lines");
    const QString udev_title =
        QStringLiteral("Règle udev – Pédalier Olympus / OM Digital / VEC / Philips");
    QTest::newRow("linux") << int(Platform::Linux) << QStringLiteral("📋  Règle udev pédalier")
                           << udev_title << 28;
    QTest::newRow("macos") << int(Platform::MacOS) << QStringLiteral("📋  Règle udev pédalier")
                           << udev_title << 28;
    QTest::newRow("windows") << int(Platform::Windows)
                             << QStringLiteral("📋  Accès pédalier (Windows)")
                             << QStringLiteral("Accès pédalier – Windows 11") << 28;
}

// The platform is passed in as an argument, so all three texts are checked whatever system runs
// the test.
void TestAppShell::device_help_text_by_platform() {
    QFETCH(int, platform);
    QFETCH(QString, menu);
    QFETCH(QString, title);
    QFETCH(int, lines);
    const auto p = Platform(platform);
    QCOMPARE(device_help_menu_text(p), menu);
    QCOMPARE(device_help_title(p), title);
    // Blank lines count, since split keeps empty parts. A final newline would add an empty last
    // part, so "a\nb\n" gives three; the check on text.last() therefore rules one out.
    const QStringList text = device_help_text(p).split(QLatin1Char('\n'));
    QCOMPARE(text.size(), lines);
    QVERIFY(!text.last().isEmpty());
    // The checks below address lines by index from 0, so adding or removing a line in a help text
    // shifts the ones after it.
    if (p == Platform::Windows) {
        QCOMPARE(text[0], QString::fromUtf16(u"\u2550\u2550 CAS 1 \u2014 Pédalier non détecté ") +
                              QString(30, QChar(0x2550)));
        QCOMPARE(text[10].count(QChar(0x2550)), 12);
        QCOMPARE(text[23].count(QChar(0x2550)), 48);
        QVERIFY(text[15].startsWith(QStringLiteral("  1. Télécharger Zadig : https://")));
    } else {
        QCOMPARE(text[3], QString(58, QChar(0x2500)));
        QCOMPARE(text[18], QString(58, QChar(0x2500)));
        // Mode 0660 gives access to the owner and the group only, which is why the text must also
        // tell the reader to join plugdev, checked at index 24. The last check of this branch
        // rules out 0666, which would open the device to every user.
        QCOMPARE(text[5], QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"07b4\", "
                                         "MODE=\"0660\", GROUP=\"plugdev\""));
        QCOMPARE(text[6], QStringLiteral("SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"33a2\", "
                                         "MODE=\"0660\", GROUP=\"plugdev\""));
        QCOMPARE(text[24], QStringLiteral("  sudo usermod -aG plugdev $USER"));
        QVERIFY(!device_help_text(p).contains(QStringLiteral("0666")));
    }

    MainWindow window;
    // Declared after the window, its parent, so the dialog is destroyed first and leaves the
    // parent's list of children. In the opposite order the window would delete it and the pointer
    // would delete it again.
    std::unique_ptr<QDialog> dialog(make_device_help_dialog(&window, p));
    QCOMPARE(dialog->windowTitle(), title);
    QCOMPARE(dialog->minimumWidth(), 520);
    auto* label = dialog->findChild<QLabel*>();
    QCOMPARE(label->text(), device_help_text(p));
    QVERIFY(label->wordWrap());
    QVERIFY(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    // family() returns the name that was asked for, so this holds even where no such font is
    // installed.
    QCOMPARE(label->font().family(), QStringLiteral("Monospace"));
}

void TestAppShell::about_dialog_shows_name_version_and_components() {
    set_theme(QStringLiteral("dark"));
    // Setting the theme is not enough: the window built next applies the theme from the settings,
    // and without this file that would be light again.
    write_settings(*_home, "{\"general\": {\"theme\": \"dark\"}}");
    MainWindow window;
    std::unique_ptr<QDialog> dialog(make_about_dialog(&window));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("À propos de Orvalis"));
    QCOMPARE(dialog->width(), 440);
    // All label texts are gathered first, so the checks below depend on neither the order of the
    // labels nor their object names.
    QStringList texts;
    for (QLabel* label : dialog->findChildren<QLabel*>())
        texts << label->text();
    QVERIFY(texts.contains(QStringLiteral("Orvalis")));
    QVERIFY(texts.contains(QStringLiteral("Version 1.2.0")));
    QVERIFY(
        texts.contains(QStringLiteral("RS27H/N · RS28H/N · RS31H/N · OM Digital RS · VEC "
                                      "Infinity IN-USB-2/3 · Philips ACC2310/ACC2320/ACC2330")));
    QVERIFY(texts.contains(QStringLiteral("Brenwick")));
    QVERIFY(texts.contains(QStringLiteral("Mars 2026")));
    QVERIFY(texts.contains(QStringLiteral("Support HID :")));
    // %1 stands twice in the pattern and both are replaced, so the address is the target and the
    // visible text. %2 is the accent of the dark theme, which ties the link colour to the theme in
    // force.
    const QString link = QStringLiteral("<a href=\"%1\" style=\"color:%2\">%1</a>")
                             .arg(APP_URL, THEMES()[1].colors.accent);
    QVERIFY(texts.contains(link));
    // Looked up by the object name "accent", so the closing button must keep that name for the
    // test to find it.
    auto* close = dialog->findChild<QPushButton*>(QStringLiteral("accent"));
    QVERIFY(close);
    QCOMPARE(close->text(), QStringLiteral("Fermer"));
}

// Supplies a main that creates a QApplication, which widgets and qApp need, and runs the slots.
// The moc output is included after it because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_MAIN(TestAppShell)
#include "tst_app_shell.moc"
