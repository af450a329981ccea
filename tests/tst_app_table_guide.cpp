// What the empty table tells: how to begin at the first start, that an opened folder holds no
// dictation, nothing once rows are shown; and an empty folder leaves no dictation in the
// player.
#include "app/main_window.h"
#include "appearance/palette.h"
#include "dictation/core/dictation_file.h"
#include "dictation/core/dictation_list_model.h"
#include "dictation/ui/dictation_table.h"
#include "playback/core/playback_engine.h"
#include "playback/core/player_controller.h"
#include "playback/ui/player_panel.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/sound_server.h"
#include "support/window_parts.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <memory>

using namespace orvalis;

namespace {

// Opens a window on folders with and without dictations and reads back the guide laid over the
// table's viewport: its title, its text, the description given to screen readers and the pixels
// drawn. Each test calls start() once init() has made the fixture, since the window starts from
// the settings written there. The helpers answer an empty string for a label that is missing or
// hidden, so "the guide says nothing" is tested by comparing with QString(). The last test also
// follows the player, which must let go of its dictation when an empty folder is opened.
constexpr int WAIT = 15000;

const QString NO_FOLDER_TITLE = QStringLiteral("Pour commencer, ouvrez le dossier de vos dictées");
const QString EMPTY_TITLE = QStringLiteral("Aucune dictée dans ce dossier");

// Found by object name among the viewport's children; null when there is none. The tests call
// isVisible() on the result directly, so the guide has to exist even while rows hide it.
QWidget* guide(const MainWindow& w) {
    return test::dictation_table(w)->viewport()->findChild<QWidget*>(QStringLiteral("table_guide"));
}
QLabel* guide_label(const MainWindow& w, const char* name) {
    return test::dictation_table(w)->viewport()->findChild<QLabel*>(QString::fromLatin1(name));
}
// isVisible() is also false while the window itself is not shown, so this gives an empty string
// before start() has shown it.
QString said_title(const MainWindow& w) {
    QLabel* title = guide_label(w, "table_guide_title");
    return title != nullptr && title->isVisible() ? title->text() : QString();
}
QString said_text(const MainWindow& w) {
    QLabel* text = guide_label(w, "table_guide_text");
    return text != nullptr && text->isVisible() ? text->text() : QString();
}
QString table_description(const MainWindow& w) {
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(test::dictation_table(w));
    return table != nullptr ? table->text(QAccessible::Description) : QString();
}

// Pixels of the viewport, as drawn, near `colour` inside `label`'s place.
int pixels_near(const MainWindow& w, const QLabel* label, const QString& colour) {
    QWidget* viewport = test::dictation_table(w)->viewport();
    // grab() draws the viewport together with its children, so the guide's labels are in the image
    // although they are separate widgets.
    const QImage image = viewport->grab().toImage();
    const QRect area(label->mapTo(viewport, QPoint(0, 0)), label->size());
    const QColor wanted(colour);
    int near = 0;
    // QRect::bottom() and right() are the last row and column inside the rectangle, hence <=. The
    // image's size ends the loops early when the label reaches beyond it.
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y) {
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x) {
            const QColor seen = image.pixelColor(x, y);
            // The three channel differences are added up: 15 off in each gives 45 and counts, 16
            // off in each gives 48 and does not. This takes in glyph edges blended slightly with
            // the background.
            if (std::abs(seen.red() - wanted.red()) + std::abs(seen.green() - wanted.green()) +
                    std::abs(seen.blue() - wanted.blue()) <
                48)
                ++near;
        }
    }
    return near;
}

// The typography of French texts: a no-break space (plain or narrow) before « : ; ? ! » and
// «», none of them standing alone; the offending places, with their neighbourhood.
QStringList typography_faults(const QString& text) {
    // U+00A0 is the plain no-break space, U+202F the narrow one.
    const auto no_break = [](QChar c) { return c == QChar(0x00a0) || c == QChar(0x202f); };
    QStringList faults;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const bool before = c == QLatin1Char(':') || c == QLatin1Char(';') ||
                            c == QLatin1Char('?') || c == QLatin1Char('!') || c == QChar(0x00bb);
        // A mark at the very start is a fault too, as nothing stands before it. With an ordinary
        // space in "Formats lus : DS2" the colon is at index 12, so the excerpt starts at 4 and
        // reads "ats lus : DS". A colon inside a time such as 12:30 would be reported as well.
        if (before && (i == 0 || !no_break(text.at(i - 1))))
            faults << text.mid(std::max<qsizetype>(0, i - 8), 12);
        // The opening guillemet is judged by the character after it, so one that ends the text is
        // a fault.
        if (c == QChar(0x00ab) && (i + 1 == text.size() || !no_break(text.at(i + 1))))
            faults << text.mid(i, 12);
    }
    return faults;
}

} // namespace

class TestAppTableGuide : public QObject {
    Q_OBJECT

    std::unique_ptr<test::AppFixture> _fixture;
    // Windows get its address, so it is declared before _window: members are destroyed in reverse
    // order and the prompter outlives the window.
    test::ScriptedPrompter _prompter;
    std::unique_ptr<MainWindow> _window;

    // Builds and shows the window for a theme. The settings are written first because the window
    // is built from them, and the theme is set before the style sheet is taken, since
    // APPLICATION_STYLESHEET follows the theme in force.
    void start(const QString& theme = QStringLiteral("light")) {
        _fixture->settings(
            QStringLiteral("{\"general\": {\"theme\": \"%1\"}}").arg(theme).toUtf8());
        set_theme(theme);
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
        _window = std::make_unique<MainWindow>(&_prompter);
        _window->show();
        // The visibility and pixel checks need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(_window.get()));
    }

private slots:
    void init() {
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
    }
    // The window goes before the fixture it runs on. Theme and style sheet belong to the whole
    // process, so they are put back to light for the next test.
    void cleanup() {
        _window.reset();
        _fixture.reset();
        set_theme("light");
        qApp->setStyleSheet(APPLICATION_STYLESHEET);
    }

    void empty_table_says_what_to_do_data() {
        QTest::addColumn<QString>("theme");
        QTest::addColumn<QString>("opened"); // "" none, "empty", "empty list", "dictations"
        QTest::addColumn<QString>("title");
        // Four rows for each of two themes, eight in all. An empty title stands for a guide that
        // must be hidden.
        for (const char* theme : {"light", "dark"}) {
            const QByteArray name(theme);
            QTest::newRow(name + " first start") << theme << "" << NO_FOLDER_TITLE;
            QTest::newRow(name + " empty folder") << theme << "empty" << EMPTY_TITLE;
            QTest::newRow(name + " empty list file") << theme << "empty list" << EMPTY_TITLE;
            QTest::newRow(name + " dictations") << theme << "dictations" << QString();
        }
    }
    // One body serves every row: it prepares the folder, opens it unless the row is a first start,
    // then checks either a hidden guide or the full one.
    void empty_table_says_what_to_do() {
        QFETCH(QString, theme);
        QFETCH(QString, opened);
        QFETCH(QString, title);
        start(theme);
        const QString folder = _fixture->folder(QStringLiteral("dossier"));
        // Neither a subfolder nor a file of another kind is a dictation.
        QVERIFY(QDir(folder).mkdir(QStringLiteral("archives")));
        // This file and the subfolder are there in every row, so the dictations row also shows
        // that they are left out of the list.
        test::write_file(QDir(folder).filePath(QStringLiteral("notes.txt")), "texte");
        // A list file that names nothing must lead to the same guide as a folder without one.
        if (opened == QLatin1String("empty list"))
            test::write_file(QDir(folder).filePath(QStringLiteral(".orvalis.json")), "[]");
        if (opened == QLatin1String("dictations"))
            _fixture->audio_files(folder, {"a.wav", "b.wav"});
        // At a first start the folder exists on disk but is never opened, so the window still has
        // none.
        if (!opened.isEmpty())
            test::open_folder(*_window, folder);

        // The Part's label stays as it is.
        if (opened.isEmpty())
            QCOMPARE(test::folder_label(*_window)->text(),
                     QStringLiteral("  Aucun dossier ouvert"));
        QCOMPARE(said_title(*_window), title);
        if (title.isEmpty()) {
            // The two rows are a.wav and b.wav; the subfolder and the text file add none.
            QCOMPARE(test::dictation_table(*_window)->rowCount(), 2);
            QVERIFY(!guide(*_window)->isVisible());
            QCOMPARE(said_text(*_window), QString());
            QCOMPARE(table_description(*_window), QString());
            // The checks below need a text to look at, which a hidden guide does not give.
            return;
        }
        QCOMPARE(test::dictation_table(*_window)->rowCount(), 0);
        const QString text = said_text(*_window);
        // The key as the menu shows it.
        const QString key = test::window_action(*_window, "open_folder")
                                ->shortcut()
                                .toString(QKeySequence::NativeText);
        // Fixes the key itself; the next check then ties the guide to the action's own shortcut,
        // so changing the shortcut without the text fails.
        QCOMPARE(key, QStringLiteral("Ctrl+O"));
        QVERIFY2(text.contains(key), qPrintable(text));
        if (opened.isEmpty()) {
            QVERIFY2(text.contains(QStringLiteral("«\u00a0📂  Ouvrir un dossier…\u00a0»")),
                     qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("enregistreur")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("station d’accueil")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("télécharge")), qPrintable(text));
        } else {
            // The comma after FLAC is part of the match: the list goes on, and just its beginning
            // is fixed here.
            QVERIFY2(text.contains(QStringLiteral("Formats lus\u00a0: DS2, DSS, M4A, MP3, MP4, "
                                                  "OGG, WAV, FLAC,")),
                     qPrintable(text));
        }
        // Title and text are joined by a line break, which is not a no-break space, so a mark
        // opening the text would still be caught.
        QCOMPARE(typography_faults(title + QLatin1Char('\n') + text), QStringList());

        // A screen reader says it with the table.
        QCOMPARE(table_description(*_window), title + QLatin1Char('\n') + text);

        // Drawn in the table's place, in the theme's colours.
        QVERIFY(guide(*_window)->isVisible());
        // The guide is a child of the viewport, so its geometry is in the viewport's coordinates
        // and equality means it covers the whole of it.
        QCOMPARE(guide(*_window)->geometry(), test::dictation_table(*_window)->viewport()->rect());
        // More than 20 matching pixels are asked for, so a few stray ones do not pass for a drawn
        // title. COLORS is the palette that start() put in force.
        QVERIFY(pixels_near(*_window, guide_label(*_window, "table_guide_title"), COLORS.text) >
                20);
        QVERIFY(pixels_near(*_window, guide_label(*_window, "table_guide_text"), COLORS.text_dim) >
                20);
    }

    // Rows hide it at once, and it comes back when the last one leaves.
    void guide_follows_the_rows() {
        start();
        const QString folder = _fixture->folder(QStringLiteral("dossier"));
        const QString a = _fixture->audio(QDir(folder).filePath(QStringLiteral("a.wav")));
        // The file already lies in the folder, but no folder is open yet, so the first-start title
        // is still due.
        QCOMPARE(said_title(*_window), NO_FOLDER_TITLE);

        // A file added with no folder open is a row.
        _window->findChild<DictationListModel*>()->add(DictationFile(a));
        // Read straight after add(), with no wait: the guide has to hide within that call.
        QCOMPARE(said_title(*_window), QString());
        QVERIFY(!guide(*_window)->isVisible());
        QCOMPARE(table_description(*_window), QString());

        test::open_folder(*_window, folder);
        // Still one row: a.wav was added by hand before, and opening its folder must not list it
        // twice.
        QCOMPARE(test::dictation_table(*_window)->rowCount(), 1);
        QCOMPARE(said_title(*_window), QString());
        test::dictation_table(*_window)->remove_file(
            test::dictation_table(*_window)->shown_path(0));
        // The folder stays open after its last row is gone, so the title is that of an empty
        // folder and not the first-start one.
        QCOMPARE(said_title(*_window), EMPTY_TITLE);
        QVERIFY(table_description(*_window).startsWith(EMPTY_TITLE));
    }

    // The dictation of the folder before leaves the player when the new folder holds none;
    // beside a new list it stays, as the player always kept it.
    void empty_folder_unloads_the_dictation_data() {
        QTest::addColumn<bool>("new_has_dictations");
        QTest::newRow("empty folder") << false;
        QTest::newRow("folder of dictations") << true;
    }
    void empty_folder_unloads_the_dictation() {
        // Skips this test alone when there is no sound server; the others here do not start
        // playback.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
        QFETCH(bool, new_has_dictations);
        start();
        const QString first = _fixture->folder(QStringLiteral("mardi"));
        _fixture->audio_files(first, {"lettre.wav"}, 30000);
        const QString second = _fixture->folder(QStringLiteral("mercredi"));
        if (new_has_dictations)
            _fixture->audio_files(second, {"autre.wav"});
        test::open_folder(*_window, first);
        DictationTable* table = test::dictation_table(*_window);
        table->selectRow(0);
        QVERIFY(test::list_settled(*_window));
        PlayerController* player = test::player_controller(*_window);
        // Playback is started once the engine holds the file, because selecting a row does not
        // load it at once.
        QTRY_COMPARE_WITH_TIMEOUT(player->engine()->source(),
                                  QDir(first).filePath(QStringLiteral("lettre.wav")), WAIT);
        player->play();
        // Waiting for Playing makes the later Stopped a real change, not the state the engine was
        // in from the start.
        QTRY_COMPARE_WITH_TIMEOUT(player->engine()->state(), PlaybackEngine::State::Playing, WAIT);
        QCOMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  lettre.wav"));

        test::open_folder(*_window, second);
        if (new_has_dictations) {
            // Nothing is selected in the second folder, so opening it must leave the source alone.
            QCOMPARE(player->engine()->source(),
                     QDir(first).filePath(QStringLiteral("lettre.wav")));
            QCOMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  lettre.wav"));
            return;
        }
        // The engine may report the stop a little later, so this waits; the source, labels and
        // actions are read afterwards.
        QTRY_COMPARE_WITH_TIMEOUT(player->engine()->state(), PlaybackEngine::State::Stopped, WAIT);
        QVERIFY(player->engine()->source().isEmpty());
        QCOMPARE(test::format_label(*_window)->text(), QString());
        QCOMPARE(test::format_label(*_window)->toolTip(), QString());
        PlayerPanel* panel = test::player_panel(*_window);
        QCOMPARE(test::play_button(*panel)->text(), QStringLiteral("▶"));
        QCOMPARE(test::position_label(*panel)->text(), QStringLiteral("00:00"));
        QCOMPARE(test::duration_label(*panel)->text(), QStringLiteral("00:00"));
        // Nothing is left to play or to finish.
        QVERIFY(!test::window_action(*_window, "finish_and_next")->isEnabled());
        QVERIFY(!test::window_action(*_window, "copy_time_stamp")->isEnabled());
        QCOMPARE(said_title(*_window), EMPTY_TITLE);
    }
};

// Makes a QApplication, as Qt Widgets is in use; qApp->setStyleSheet() above depends on it.
QTEST_MAIN(TestAppTableGuide)
#include "tst_app_table_guide.moc"
