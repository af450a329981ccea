// What a screen reader finds in the window and its dialogs: every control it can reach
// named in words, no two alike in one window, and what changes (a pick, playing, a status,
// a failure) told to it.

#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "base/clock_text.h"
#include "dictation/ui/dictation_table.h"
#include "pedal/ui/hid_capture_dialog.h"
#include "pedal/ui/hid_test_dialog.h"
#include "playback/ui/player_panel.h"
#include "settings/app_settings.h"
#include "support/accessibility_events.h"
#include "support/app_fixture.h"
#include "support/fake_hidapi.h"
#include "support/scripted_prompter.h"
#include "support/sound_server.h"
#include "support/window_parts.h"

#include <QAccessible>
#include <QAccessibleTableInterface>
#include <QAccessibleValueInterface>
#include <QComboBox>
#include <QFile>
#include <QSlider>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

#include <functional>
#include <memory>

using namespace orvalis;

namespace {

// Milliseconds allowed for each polled wait below. The QTRY macros return as soon as their
// condition holds, so a generous limit costs time only when a test is about to fail.
constexpr int WAIT = 15000;

// One element that can take the focus, as walk() met it. The path runs from the window down, one
// step for each level, so it says in a failure message which control is meant and lets the caller
// leave out controls by the parent they sit in.
struct Control {
    QString path;
    QString name;
};

// One letter anywhere is enough: "2 minutes" passes, while "1.0×", a lone arrow glyph and an empty
// name do not.
bool has_words(const QString& name) {
    for (const QChar c : name) {
        if (c.isLetter())
            return true;
    }
    return false;
}

// Roles at which walk() stops going down. The view itself is still recorded, so it needs a name of
// its own even though its cells are not visited.
bool is_item_view(QAccessible::Role role) {
    return role == QAccessible::Table || role == QAccessible::Tree || role == QAccessible::List;
}

// Walks the tree below `node`, printing it, and gathers what can take the focus and shows.
// The cells of item views are left to the views' own tests.
void walk(QAccessibleInterface* node, const QString& path, int depth, QList<Control>& focusable,
          QStringList& dump) {
    // An invisible node ends the walk for its whole subtree. Pages behind the current tab are
    // therefore missing from a single walk, and the caller has to switch tabs and walk again.
    const QAccessible::State state = node->state();
    if (state.invisible)
        return;
    const QString name = node->text(QAccessible::Name);
    // A step in the path is the object's name where it has one, and otherwise its role in
    // hexadecimal: an unnamed push button adds "/2b". Several unnamed siblings of one role can
    // thus share a path.
    const QString here = path + QLatin1Char('/') +
                         (node->object() && !node->object()->objectName().isEmpty()
                              ? node->object()->objectName()
                              : QString::number(node->role(), 16));
    // The calls to arg() that take several strings put them in together, so a "%" sequence inside
    // a control's name is not mistaken for a later place marker. Only the first line of the
    // description is kept, which holds the dump to one line for each node.
    dump << QStringLiteral("%1%2 0x%3 %4 « %5 » %6")
                .arg(QString(depth * 2, QLatin1Char(' ')),
                     node->object() ? node->object()->objectName() : QString())
                .arg(node->role(), 0, 16)
                .arg(state.focusable ? QStringLiteral("focusable") : QString(), name,
                     node->text(QAccessible::Description).section(QLatin1Char('\n'), 0, 0));
    // A tab bar is named after its current tab; a widget that hands its focus on to another
    // is not where the focus goes.
    const auto* widget = qobject_cast<const QWidget*>(node->object());
    // An interface with no widget behind it has no focus proxy to ask about and counts by its
    // state alone.
    if (state.focusable && node->role() != QAccessible::PageTabList &&
        (widget == nullptr || widget->focusProxy() == nullptr))
        focusable << Control{here, name};
    // This comes after the focus check on purpose: returning earlier would leave the view itself
    // out of the list.
    if (is_item_view(node->role()))
        return;
    // child() may return null for an index within childCount(), so each result is tested before
    // the walk goes on with it.
    for (int i = 0; i < node->childCount(); ++i) {
        if (QAccessibleInterface* child = node->child(i))
            walk(child, here, depth + 1, focusable, dump);
    }
}

// Collects what can be focused at this moment, in tree order; after a tab change it has to be
// called again. The tree is printed on each call, so the log of a failed run shows what the walk
// saw.
QList<Control> focusable_controls(QWidget* window) {
    QList<Control> focusable;
    QStringList dump;
    walk(QAccessible::queryAccessibleInterface(window), QString(), 0, focusable, dump);
    qInfo().noquote() << "\n" + dump.join(QLatin1Char('\n'));
    return focusable;
}

// Qt keeps these interfaces in its own cache and owns them. Callers hold a plain pointer, must not
// delete it, and may use it only while the object lives.
QAccessibleInterface* interface_of(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

} // namespace

// Each test builds its own window or dialog and reads it through Qt's accessibility interfaces, as
// a screen reader would. What is told, rather than found, is taken from the events recorded since
// the last AccessibilityEvents::start().
class TestAppAccessibility : public QObject {
    Q_OBJECT

private:
    // Rebuilt for each test function and each data row, whereas the one prompter below serves the
    // whole class. The windows are given a pointer to that prompter, and being local to the tests
    // they are gone before it is.
    std::unique_ptr<test::AppFixture> _fixture;
    test::ScriptedPrompter _prompter;

private slots:
    void init() {
        // Without this, the pedal added for the capture dialog row could still be there for
        // capture_failure_is_an_alert(), which counts on no interface being found.
        fake_hid::reset();
        _fixture = std::make_unique<test::AppFixture>();
        QVERIFY(_fixture->valid());
        test::AccessibilityEvents::start();
    }
    void cleanup() { _fixture.reset(); }

    // Each window as a screen reader walks it: what takes the focus has a name in words,
    // and within one window no two share a name.
    void every_control_is_named_in_words_data() {
        // The string chooses the branch in the test body. "monitor" has no comparison of its own
        // and falls into the last else, so a new row needs a new branch or it would check the
        // monitor dialog again.
        QTest::addColumn<QString>("window");
        QTest::newRow("main window") << "main";
        QTest::newRow("settings dialog") << "settings";
        QTest::newRow("capture dialog") << "capture";
        QTest::newRow("monitor dialog") << "monitor";
    }
    void every_control_is_named_in_words() {
        QFETCH(QString, window);
        // The order of these three matters: locals are destroyed in reverse, so the settings
        // dialog goes before the settings object it was given by reference.
        std::unique_ptr<MainWindow> main;
        std::unique_ptr<AppSettings> settings;
        std::unique_ptr<QWidget> shown;
        if (window == QLatin1String("main")) {
            const QString folder = _fixture->folder(QStringLiteral("dictées"));
            _fixture->audio_files(folder, {"a.wav", "b.wav"});
            main = std::make_unique<MainWindow>(&_prompter);
            test::open_folder(*main, folder);
            QVERIFY(test::list_settled(*main));
            main->show();
        } else if (window == QLatin1String("settings")) {
            settings = std::make_unique<AppSettings>();
            shown = std::make_unique<SettingsDialog>(*settings, nullptr, &_prompter);
        } else if (window == QLatin1String("capture")) {
            // Same ids as the dialog on the next line. With no such pedal, a capture ends in the
            // failure that capture_failure_is_an_alert() looks for.
            fake_hid::add_pedal(0x07b4, 0x0218, QStringLiteral("RS28"));
            shown = std::make_unique<HidCaptureDialog>(0x07b4, 0x0218, PedalAction::Rewind);
        } else {
            shown = std::make_unique<HidTestDialog>(0x07b4, 0x0218);
        }
        // One of the two pointers is set: main for the first row, shown for the others.
        QWidget* top = main ? static_cast<QWidget*>(main.get()) : shown.get();
        top->show();
        QVERIFY(QTest::qWaitForWindowExposed(top));

        // Gathers the controls outside the tabs together with those of the page shown first.
        QList<Control> controls = focusable_controls(top);
        // Each tab's fields show when it is chosen.
        if (auto* tabs = top->findChild<QTabWidget*>()) {
            // Starts at 1 because the walk above has covered the first page, which is taken to be
            // the current one when the window opens.
            for (int tab = 1; tab < tabs->count(); ++tab) {
                tabs->setCurrentIndex(tab);
                // Each walk meets the tab bar, the tab widget and the button row again. Added a
                // second time, they would fail the check for duplicate names below, so only the
                // fields of the newly shown page are kept.
                for (const Control& control : focusable_controls(top)) {
                    // The tabs and the buttons were met already.
                    if (!control.path.contains(QLatin1String("qt_tabwidget_tabbar")) &&
                        !control.path.endsWith(QLatin1String("settings_tabs")) &&
                        !control.path.contains(QLatin1String("settings_buttons")))
                        controls << control;
                }
            }
        }
        // With nothing gathered, the loop below would pass without having checked a single name.
        QVERIFY(!controls.isEmpty());
        QStringList names;
        for (const Control& control : controls) {
            if (!has_words(control.name))
                QFAIL(qPrintable(
                    QStringLiteral("%1 is named « %2 »").arg(control.path, control.name)));
            // Names are compared exactly, and across the tabs as well: two fields on different
            // pages of the settings may not share a name either.
            if (names.contains(control.name))
                QFAIL(
                    qPrintable(QStringLiteral("two controls are named « %1 »").arg(control.name)));
            names << control.name;
        }
    }

    // The glyph buttons of the player and the toolbar say what they do, the play buttons
    // what they do now; the speed box is named and tied to its label.
    void the_player_speaks_words() {
        MainWindow window(&_prompter);
        window.show();
        PlayerPanel* panel = test::player_panel(window);
        auto name_of = [](QObject* object) {
            return interface_of(object)->text(QAccessible::Name);
        };
        // No folder is open here, so the button speaks of starting. a_pick_and_a_play_are_told()
        // finds the same button named "Pause" once a dictation plays.
        QCOMPARE(name_of(panel->findChild<QPushButton*>(QStringLiteral("accent"))),
                 QStringLiteral("Lecture"));
        QCOMPARE(name_of(panel->findChild<QPushButton*>(QStringLiteral("rewind_button"))),
                 QStringLiteral("Retour rapide"));
        auto* speed = panel->findChild<QComboBox*>(QStringLiteral("speed_box"));
        QAccessibleInterface* speed_box = interface_of(speed);
        QCOMPARE(speed_box->text(QAccessible::Name), QStringLiteral("Vitesse de lecture"));
        QCOMPARE(speed_box->text(QAccessible::Value), QStringLiteral("1.0×"));
        QCOMPARE(speed_box->role(), QAccessible::ComboBox);
        // Each relation is a pair of an interface and the kind of relation, hence first.first. The
        // label reads "Vitesse:" while the box is called "Vitesse de lecture", so the box has a
        // name of its own besides the label's text.
        const auto labels = speed_box->relations(QAccessible::Label);
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first().first->text(QAccessible::Name), QStringLiteral("Vitesse:"));
        test::trigger(window, "speed_up");
        // Read through the interface fetched before the change: the value follows the new speed
        // and the name stays as it was.
        QCOMPARE(speed_box->text(QAccessible::Value), QStringLiteral("1.25×"));
        QCOMPARE(speed_box->text(QAccessible::Name), QStringLiteral("Vitesse de lecture"));
    }

    // After a pick and a play, a screen reader hears the pick, finds the status cell and
    // the position as they are, and is told of the status cell's change.
    void a_pick_and_a_play_are_told() {
        // The test plays a real file, so it is skipped rather than failed where no sound server
        // can be had.
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
        const QString folder = _fixture->folder(QStringLiteral("dictées"));
        // 130000 ms are 130 seconds, the "2 minutes 10" expected in the cell, the notification and
        // the slider's text below.
        _fixture->audio(folder + QStringLiteral("/lettre.wav"), 130000);
        MainWindow window(&_prompter);
        test::open_folder(window, folder);
        QVERIFY(test::list_settled(window));
        window.show();
        DictationTable* table = test::dictation_table(window);
        QAccessibleTableInterface* cells = interface_of(table)->tableInterface();
        QVERIFY(cells);
        // The length measured, said in words.
        QTRY_COMPARE_WITH_TIMEOUT(
            cells->cellAt(0, DictationListModel::DURATION)->text(QAccessible::Name),
            QStringLiteral("2 minutes 10"), WAIT);
        QCOMPARE(cells->cellAt(0, DictationListModel::STATUS)->text(QAccessible::Name),
                 QStringLiteral("À faire"));
        // The colour cell speaks the status too, so what the colour shows is not lost to someone
        // who cannot see it.
        QCOMPARE(cells->cellAt(0, DictationListModel::COLOUR)->text(QAccessible::Name),
                 QStringLiteral("À faire"));

        // Recording starts again just before the pick, so that what loading the folder set off is
        // not taken for an effect of the pick.
        test::AccessibilityEvents::start();
        table->selectRow(0);
        QVERIFY(test::list_settled(window));
        // The colour strip is no place for the focus.
        QCOMPARE(table->currentIndex().column(), int(DictationListModel::NAME));
        QCOMPARE(cells->cellAt(0, DictationListModel::STATUS)->text(QAccessible::Name),
                 QStringLiteral("En cours"));
        // The pick may change the names of other cells too, so the list is searched for this one
        // rather than compared whole.
        QTRY_VERIFY_WITH_TIMEOUT(
            test::AccessibilityEvents::names(QAccessible::NameChanged, QAccessible::Cell)
                .contains(QStringLiteral("En cours")),
            WAIT);
        // Compared whole, unlike the cell names above: the pick must bring this one notification
        // and no second one. The space before the colon is a no-break space.
        QTRY_COMPARE_WITH_TIMEOUT(
            test::AccessibilityEvents::names(QAccessible::ObjectShow, QAccessible::Notification),
            QStringList{QStringLiteral("Dictée chargée\u00A0: lettre.wav, 2 minutes 10")}, WAIT);

        PlayerController* controller = test::player_controller(window);
        test::trigger(window, "play_pause");
        // Waits for 1500 ms although only 1000 are asked of the slider below, which leaves it half
        // a second to lag behind the controller.
        QTRY_VERIFY_WITH_TIMEOUT(controller->position() >= 1500, WAIT);
        auto* slider =
            test::player_panel(window)->findChild<QSlider*>(QStringLiteral("seek_slider"));
        QAccessibleInterface* position = interface_of(slider);
        QCOMPARE(position->text(QAccessible::Name), QStringLiteral("Position"));
        QAccessibleValueInterface* value = position->valueInterface();
        QVERIFY(value);
        // Read once and used for the text as well. No events are processed between the two reads,
        // so the slider cannot move on in between: at 1620 ms the text must speak of 1 second.
        const int now = value->currentValue().toInt();
        QVERIFY2(now >= 1000, qPrintable(QString::number(now)));
        // The controller is asked after the slider, so playing on in the meantime cannot make this
        // fail; a slider ahead of the sound would.
        QVERIFY(now <= controller->position());
        QCOMPARE(value->maximumValue().toInt(), int(controller->duration()));
        QCOMPARE(position->text(QAccessible::Value),
                 QStringLiteral("%1 sur 2 minutes 10").arg(spoken_length(now / 1000)));
        QCOMPARE(interface_of(
                     test::player_panel(window)->findChild<QPushButton*>(QStringLiteral("accent")))
                     ->text(QAccessible::Name),
                 QStringLiteral("Pause"));

        // A status chosen in the table's menu is told for its cell.
        table->set_file_status(test::dictation_table(window)->shown_path(0), DictationStatus::DONE);
        // Not a polled wait: the change has to be told before set_file_status() returns, and
        // last() takes it from the end of what was recorded since the pick.
        QCOMPARE(
            test::AccessibilityEvents::names(QAccessible::NameChanged, QAccessible::Cell).last(),
            QStringLiteral("Terminé"));
        QCOMPARE(cells->cellAt(0, DictationListModel::STATUS)->text(QAccessible::Name),
                 QStringLiteral("Terminé"));
    }

    // Failures reach a screen reader as alerts, the words without the glyphs.
    void failures_are_alerts() {
        ORVALIS_SKIP_WITHOUT_SOUND_SERVER();
        const QString folder = _fixture->folder(QStringLiteral("dictées"));
        QFile broken(folder + QStringLiteral("/cassée.wav"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // The extension gets the file into the list, but 4096 times "x" is no WAV data, so the
        // failure comes when the row is picked and the file is loaded.
        broken.write(QByteArray(4096, 'x'));
        broken.close();
        MainWindow window(&_prompter);
        test::open_folder(window, folder);
        QVERIFY(test::list_settled(window));
        // Started after the list has settled, so that an alert found below comes from the pick.
        test::AccessibilityEvents::start();
        test::dictation_table(window)->selectRow(0);
        QTRY_VERIFY_WITH_TIMEOUT(
            !test::AccessibilityEvents::names(QAccessible::Alert, QAccessible::Notification)
                 .isEmpty(),
            WAIT);
        const QString told =
            test::AccessibilityEvents::names(QAccessible::Alert, QAccessible::Notification).first();
        // What is told and what is shown must be the same text, so someone listening and someone
        // looking learn of the same failure.
        QCOMPARE(told, test::status_bar(window)->currentMessage());
    }

    void capture_failure_is_an_alert() {
        // Only the start delay is changed, to have the failure come at once. No pedal was added in
        // this test, which is what makes the capture fail.
        HidCaptureWorker::Timing quick;
        quick.start_delay_ms = 0;
        HidCaptureDialog dialog(0x07b4, 0x0218, PedalAction::Play, nullptr, quick);
        dialog.show();
        QTRY_VERIFY_WITH_TIMEOUT(
            !test::AccessibilityEvents::names(QAccessible::Alert, QAccessible::Notification)
                 .isEmpty(),
            WAIT);
        // Only the beginning is compared, which leaves the rest of the message free to change.
        QVERIFY(test::AccessibilityEvents::names(QAccessible::Alert, QAccessible::Notification)
                    .first()
                    .startsWith(QStringLiteral("Aucune interface trouvée")));
    }
};

QTEST_MAIN(TestAppAccessibility)
#include "tst_app_accessibility.moc"
