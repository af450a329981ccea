// The main window with the keyboard alone: Tab through its parts, Space wherever the focus
// is, Enter in the folder tree, the menus' Alt letters, the speed keys a French keyboard has
// without AltGr, the keyboard help, and a typist's whole round without a mouse event.
#include "app/main_window.h"
#include "app/translations.h"
#include "support/app_fixture.h"
#include "support/opened_dialog.h"
#include "support/scripted_prompter.h"
#include "support/sound_server.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QMap>
#include <QMenuBar>
#include <QPointer>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using namespace orvalis;
using orvalis::test::named_child;

namespace {

constexpr int WAIT = 15000;

// Counts the mouse's presses, releases and moves that reach any widget.
class MouseWatch : public QObject {
public:
    int events = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
            ++events;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
};

QWidget* focused() {
    return QApplication::focusWidget();
}

QString focus_name() {
    QWidget* widget = focused();
    return widget ? widget->objectName() : QStringLiteral("(none)");
}

// A key as the typist presses it: to whatever has the focus.
void press(QKeyCombination key) {
    QWidget* target = focused() ? focused() : QApplication::activeWindow();
    QTest::keyClick(target, key.key(), key.keyboardModifiers());
}

} // namespace

class TestAppKeyboard : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void focus_starts_in_the_table();
    void tab_moves_between_the_parts_data();
    void tab_moves_between_the_parts();
    void space_plays_wherever_the_focus_is_data();
    void space_plays_wherever_the_focus_is();
    void enter_opens_a_folder_node_data();
    void enter_opens_a_folder_node();
    void alt_letters_open_the_menus_data();
    void alt_letters_open_the_menus();
    void speed_keys_without_altgr_data();
    void speed_keys_without_altgr();
    void keyboard_help_names_keys_as_the_menus_do();
    void a_round_with_the_keyboard_alone();

private:
    // The window over a folder of a.wav to d.wav (20 s tones), shown and active.
    void open_window();
    DictationTable* table() const { return test::dictation_table(*_window); }
    PlayerPanel* panel() const { return test::player_panel(*_window); }
    int row_of(const QString& name) const;

    std::unique_ptr<test::AppFixture> _fixture;
    test::ScriptedPrompter _prompter;
    std::unique_ptr<MainWindow> _window;
    QString _folder;
};

void TestAppKeyboard::initTestCase() {
    // Key names as the program shows them, in French.
    install_french_translations(*qApp);
}

void TestAppKeyboard::init() {
    _fixture = std::make_unique<test::AppFixture>();
    QVERIFY(_fixture->valid());
    _folder = _fixture->folder(QStringLiteral("dictées"));
    _prompter.folder.clear();
}

void TestAppKeyboard::cleanup() {
    if (_window)
        _window->close();
    _window.reset();
    _fixture.reset();
}

void TestAppKeyboard::open_window() {
    _fixture->audio_files(_folder, {"a.wav", "b.wav", "c.wav", "d.wav"}, 20000);
    _window = std::make_unique<MainWindow>(&_prompter);
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    test::open_folder(*_window, _folder);
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(table()->rowCount(), 4);
}

int TestAppKeyboard::row_of(const QString& name) const {
    return table()->shown_row(QDir(_folder).filePath(name));
}

void TestAppKeyboard::focus_starts_in_the_table() {
    _window = std::make_unique<MainWindow>(&_prompter);
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QCOMPARE(focus_name(), QStringLiteral("dictation_table"));
}

// Tab goes from part to part and around, never from cell to cell; Shift+Tab comes back.
void TestAppKeyboard::tab_moves_between_the_parts_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("next");
    const QStringList cycle{"folder_tree",  "dictation_table", "seek_slider", "volume_slider",
                            "start_button", "rewind_button",   "accent",      "forward_button",
                            "end_button",   "speed_box"};
    for (int i = 0; i < cycle.size(); ++i) {
        QTest::newRow(qPrintable(cycle[i]))
            << cycle[i] << cycle[(i + 1) % static_cast<int>(cycle.size())];
    }
}

void TestAppKeyboard::tab_moves_between_the_parts() {
    QFETCH(QString, from);
    QFETCH(QString, next);
    open_window();
    named_child<QWidget>(*_window, qPrintable(from))->setFocus(Qt::TabFocusReason);
    QCOMPARE(focus_name(), from);
    press(Qt::Key_Tab);
    QCOMPARE(focus_name(), next);
    press(Qt::SHIFT | Qt::Key_Backtab);
    QCOMPARE(focus_name(), from);
}

// Space plays and pauses from every part of the window; a field that takes text keeps it.
void TestAppKeyboard::space_plays_wherever_the_focus_is_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<bool>("plays");
    for (const char* place :
         {"folder_tree", "dictation_table", "seek_slider", "volume_slider", "start_button",
          "rewind_button", "accent", "forward_button", "end_button", "speed_box"})
        QTest::newRow(place) << QString::fromLatin1(place) << true;
    QTest::newRow("line edit") << QStringLiteral("line_edit") << false;
    QTest::newRow("spin box") << QStringLiteral("spin_box") << false;
    QTest::newRow("key sequence field") << QStringLiteral("key_field") << false;
}

void TestAppKeyboard::space_plays_wherever_the_focus_is() {
    QFETCH(QString, place);
    QFETCH(bool, plays);
    ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    open_window();
    // Fields a dialog or a later part of the window may bring; the rule is the window's.
    QStatusBar* bar = test::status_bar(*_window);
    auto* line = new QLineEdit(bar);
    line->setObjectName(QStringLiteral("line_edit"));
    auto* spin = new QSpinBox(bar);
    spin->setObjectName(QStringLiteral("spin_box"));
    auto* key_field = new QKeySequenceEdit(bar);
    key_field->setObjectName(QStringLiteral("key_field"));
    for (QWidget* field : {static_cast<QWidget*>(line), static_cast<QWidget*>(spin),
                           static_cast<QWidget*>(key_field)}) {
        bar->addWidget(field);
        field->show();
    }
    table()->selectRow(row_of(QStringLiteral("b.wav")));
    QVERIFY(test::list_settled(*_window));
    QPushButton* play = test::play_button(*panel());
    QCOMPARE(play->text(), QStringLiteral("▶"));

    named_child<QWidget>(*_window, qPrintable(place))->setFocus(Qt::TabFocusReason);
    QCOMPARE(focus_name(), place);
    QSignalSpy toggled(test::window_action(*_window, "play_pause"), &QAction::triggered);
    press(Qt::Key_Space);
    QCOMPARE(toggled.count(), plays ? 1 : 0);
    if (!plays) {
        if (place == QLatin1String("line_edit"))
            QCOMPARE(line->text(), QStringLiteral(" "));
        if (place == QLatin1String("key_field"))
            QCOMPARE(key_field->keySequence(), QKeySequence(Qt::Key_Space));
        QCOMPARE(play->text(), QStringLiteral("▶"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("⏸"), WAIT);
    QCOMPARE(focus_name(), place);
    press(Qt::Key_Space);
    QCOMPARE(toggled.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("▶"), WAIT);
}

void TestAppKeyboard::enter_opens_a_folder_node_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::newRow("Return") << QKeyCombination(Qt::Key_Return);
    QTest::newRow("keypad Enter") << (Qt::KeypadModifier | Qt::Key_Enter);
}

void TestAppKeyboard::enter_opens_a_folder_node() {
    QFETCH(QKeyCombination, key);
    QDir(_folder).mkdir(QStringLiteral("archives"));
    _fixture->audio(QDir(_folder).filePath(QStringLiteral("archives/vieux.wav")));
    open_window();
    FolderTree* tree = test::folder_tree(*_window);
    tree->setFocus(Qt::TabFocusReason);
    // The count nodes and the folder's own node open nothing new; the arrows reach the
    // subfolder below them.
    tree->setCurrentItem(tree->folder_root()->child(0));
    press(Qt::Key_Down);
    QCOMPARE(tree->currentItem()->text(0), QStringLiteral("📁  archives"));
    press(key);
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(table()->rowCount(), 1);
    QCOMPARE(test::cell_text(table(), 0, 1), QStringLiteral("vieux.wav"));
    QCOMPARE(tree->folder_root()->child(0)->text(0), QStringLiteral("📂  archives (racine)"));
}

void TestAppKeyboard::alt_letters_open_the_menus_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("title");
    QTest::newRow("Fichier") << (Qt::ALT | Qt::Key_F) << QStringLiteral("Fichier");
    QTest::newRow("Lecture") << (Qt::ALT | Qt::Key_L) << QStringLiteral("Lecture");
    QTest::newRow("Périphérique") << (Qt::ALT | Qt::Key_P) << QStringLiteral("Périphérique");
    QTest::newRow("Outils") << (Qt::ALT | Qt::Key_O) << QStringLiteral("Outils");
    QTest::newRow("Aide") << (Qt::ALT | Qt::Key_A) << QStringLiteral("Aide");
}

void TestAppKeyboard::alt_letters_open_the_menus() {
    QFETCH(QKeyCombination, key);
    QFETCH(QString, title);
    open_window();
    QMenu* menu = nullptr;
    for (QAction* action : _window->menuBar()->actions()) {
        if (action->menu() && test::shown_text(action->text()) == title)
            menu = action->menu();
    }
    QVERIFY(menu);
    QVERIFY(!menu->isVisible());
    press(key);
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), WAIT);
    press(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menu->isVisible(), WAIT);
}

// [ and ] as the menu names them, and < and > for a French keyboard, where the brackets
// need AltGr.
void TestAppKeyboard::speed_keys_without_altgr_data() {
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<QString>("speed");
    QTest::newRow("]") << QKeyCombination(Qt::Key_BracketRight) << QStringLiteral("1.25×");
    QTest::newRow("[") << QKeyCombination(Qt::Key_BracketLeft) << QStringLiteral("0.75×");
    QTest::newRow(">") << QKeyCombination(Qt::Key_Greater) << QStringLiteral("1.25×");
    QTest::newRow("<") << QKeyCombination(Qt::Key_Less) << QStringLiteral("0.75×");
}

void TestAppKeyboard::speed_keys_without_altgr() {
    QFETCH(QKeyCombination, key);
    QFETCH(QString, speed);
    open_window();
    QComboBox* box = test::speed_box(*panel());
    QCOMPARE(box->currentText(), QStringLiteral("1.0×"));
    press(key);
    QCOMPARE(box->currentText(), speed);
}

// F1 opens the list of keys, named as the menus name them: one name for each key wherever
// it is written.
void TestAppKeyboard::keyboard_help_names_keys_as_the_menus_do() {
    open_window();
    press(Qt::Key_F1);
    QPointer<QDialog> dialog = test::opened_dialog<QDialog>(QStringLiteral("keyboard_help_dialog"));
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("Raccourcis clavier"));
    auto* keys = named_child<QTreeWidget>(*dialog, "keyboard_help_keys");
    QMap<QString, QString> listed;
    for (int i = 0; i < keys->topLevelItemCount(); ++i) {
        QTreeWidgetItem* section = keys->topLevelItem(i);
        for (int j = 0; j < section->childCount(); ++j)
            listed.insert(section->child(j)->text(1), section->child(j)->text(0));
    }
    // Every entry of the menus that has a key is listed with it, under the menu's own name.
    for (QAction* menu : _window->menuBar()->actions()) {
        for (QAction* entry : menu->menu()->actions()) {
            if (entry->shortcut().isEmpty())
                continue;
            QVERIFY2(listed.contains(entry->text()), qPrintable(entry->text()));
            QVERIFY2(listed[entry->text()].startsWith(
                         entry->shortcut().toString(QKeySequence::NativeText)),
                     qPrintable(listed[entry->text()]));
        }
    }
    QCOMPARE(listed[QStringLiteral("➕  Ajouter des fichiers…")], QStringLiteral("Ctrl+Maj+O"));
    QCOMPARE(listed[QStringLiteral("▶ / ⏸  Lecture / Pause")], QStringLiteral("Espace"));
    QCOMPARE(listed[QStringLiteral("🐇  Vitesse +")], QStringLiteral("] ou >"));
    QCOMPARE(listed[QStringLiteral("🐢  Vitesse -")], QStringLiteral("[ ou <"));
    QCOMPARE(listed[QStringLiteral("✅  Terminer et suivante")], QStringLiteral("Ctrl+Entrée"));
    QCOMPARE(listed[QStringLiteral("⬇  Fichier suivant")], QStringLiteral("Ctrl+Bas"));
    QCOMPARE(listed[QStringLiteral("⌨️  Raccourcis clavier")], QStringLiteral("F1"));
    QCOMPARE(listed[QStringLiteral("Ouvrir le menu Fichier")], QStringLiteral("Alt+F"));
    QCOMPARE(listed[QStringLiteral("Revenir en arrière")], QStringLiteral("Maj+Tab"));
    QCOMPARE(listed[QStringLiteral("Dans l'arbre, ouvrir le dossier choisi")],
             QStringLiteral("Entrée"));
    // The tooltip of our own toolbar button names its key as the menu does.
    QCOMPARE(named_child<QPushButton>(*_window, "action_finish_and_next_button")->toolTip(),
             QStringLiteral("Terminer et suivante  ") +
                 test::window_action(*_window, "finish_and_next")
                     ->shortcut()
                     .toString(QKeySequence::NativeText));
    // It does not hold the window: Escape closes it.
    QTRY_COMPARE_WITH_TIMEOUT(focused() ? focused()->window() : nullptr,
                              static_cast<QWidget*>(dialog.data()), WAIT);
    press(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!dialog || !dialog->isVisible(), WAIT);
}

// From the start: open a folder, pick the third dictation, play, go faster, finish it, open
// and close the settings, each by a key given to whatever has the focus.
void TestAppKeyboard::a_round_with_the_keyboard_alone() {
    ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
    _fixture->audio_files(_folder, {"a.wav", "b.wav", "c.wav", "d.wav"}, 20000);
    MouseWatch mouse;
    qApp->installEventFilter(&mouse);
    _window = std::make_unique<MainWindow>(&_prompter);
    _window->show();
    QVERIFY(QTest::qWaitForWindowActive(_window.get()));
    QCOMPARE(focus_name(), QStringLiteral("dictation_table"));
    QCOMPARE(test::folder_label(*_window)->text(), QStringLiteral("  Aucun dossier ouvert"));

    // Ctrl+O: the folder chooser, answered by the test.
    _prompter.folder = _folder;
    press(Qt::CTRL | Qt::Key_O);
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(table()->rowCount(), 4);
    QVERIFY(test::folder_label(*_window)->text().contains(QStringLiteral("dictées")));
    QCOMPARE(focus_name(), QStringLiteral("dictation_table"));

    // Down to the third row: each row reached is picked.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Down);
        QVERIFY(test::list_settled(*_window));
    }
    const int third = row_of(QStringLiteral("c.wav"));
    QCOMPARE(table()->currentRow(), third);
    QCOMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  c.wav"));
    QCOMPARE(test::cell_text(table(), third, 7), QStringLiteral("En cours"));

    press(Qt::Key_Space);
    QPushButton* play = test::play_button(*panel());
    QTRY_COMPARE_WITH_TIMEOUT(play->text(), QStringLiteral("⏸"), WAIT);

    press(Qt::Key_Greater);
    QCOMPARE(test::speed_box(*panel())->currentText(), QStringLiteral("1.25×"));

    // « Terminer et suivante »: c.wav is done, the next one to do is picked.
    press(Qt::CTRL | Qt::Key_Return);
    QVERIFY(test::list_settled(*_window));
    QCOMPARE(test::cell_text(table(), row_of(QStringLiteral("c.wav")), 7),
             QStringLiteral("Terminé"));
    QCOMPARE(test::format_label(*_window)->text(), QStringLiteral("  WAV  |  d.wav"));
    QCOMPARE(table()->currentRow(), row_of(QStringLiteral("d.wav")));

    press(Qt::CTRL | Qt::Key_Comma);
    QPointer<QDialog> settings = test::opened_dialog<QDialog>(QStringLiteral("settings_dialog"));
    QVERIFY(settings);
    QTRY_COMPARE_WITH_TIMEOUT(focused() ? focused()->window() : nullptr,
                              static_cast<QWidget*>(settings.data()), WAIT);
    press(Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!settings || !settings->isVisible(), WAIT);
    // The window's focus is where it was, for when the window is active again.
    QCOMPARE(_window->focusWidget(), static_cast<QWidget*>(table()));
    QCOMPARE(test::cell_text(table(), row_of(QStringLiteral("c.wav")), 7),
             QStringLiteral("Terminé"));

    qApp->removeEventFilter(&mouse);
    QCOMPARE(mouse.events, 0);
}

QTEST_MAIN(TestAppKeyboard)
#include "tst_app_keyboard.moc"
