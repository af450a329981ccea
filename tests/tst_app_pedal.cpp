// The pedal as the main window starts it and shows it: the profile chosen for the pedals
// that are plugged in, the status in the toolbar, the player panel and the status bar, the
// detection box, replacing the reader and closing the window while it runs.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_controller.h"
#include "pedal/core/pedal_devices.h"
#include "playback/ui/player_panel.h"
#include "support/fake_hidapi.h"
#include "support/opened_dialog.h"
#include "support/panel_parts.h"
#include "support/scripted_prompter.h"
#include "support/widget_look.h"
#include "support/window_parts.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <memory>
#include <mutex>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

// Lets a QVariant carry Json, which addColumn and QFETCH need for the Json columns below. The
// macro specialises a Qt template, so it has to stay at global scope, outside the anonymous
// namespace.
Q_DECLARE_METATYPE(orvalis::Json)

namespace {

// Guards messages: Qt calls the handler on whichever thread logs, so a pedal reader can append
// while the test thread reads or clears the list.
std::mutex messages_mutex;
QStringList messages;
QtMessageHandler previous_handler = nullptr;

// Keeps a copy of the text, then passes the message on so that normal test output still appears.
// The inner block releases the lock before forwarding: the mutex is not recursive, and a previous
// handler that logged again would otherwise deadlock.
void keep_message(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    {
        std::lock_guard<std::mutex> lock(messages_mutex);
        messages << text;
    }
    if (previous_handler)
        previous_handler(type, context, text);
}

// Searches the direct entries of each top-level menu and does not descend into submenus. The text
// must match exactly, including the emoji and both spaces after it. Returns null when nothing
// matches, so callers verify the result before triggering it.
QAction* action_named(QMainWindow& window, const QString& text) {
    for (QAction* top : window.menuBar()->actions()) {
        if (!top->menu())
            continue;
        for (QAction* action : top->menu()->actions()) {
            if (action->text() == text)
                return action;
        }
    }
    return nullptr;
}

// The bare status message, as the controller reports it. The labels show it after pedal_glyph,
// whose trailing space is part of the expected text.
const QString connected = QString::fromUtf8("Pédalier connecté");
const QString pedal_glyph = QString::fromUtf8("🦶 ");

} // namespace

class TestAppPedal : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void profile_at_start_data();
    void profile_at_start();
    void no_pedal();
    void no_hid_support_changes_nothing();
    void disabled_pedal_changes_nothing();
    void status_labels_data();
    void status_labels();
    void detection_box_data();
    void detection_box();
    void restart_replaces_the_reader();
    void reader_that_outlives_its_wait_is_not_destroyed();
    void closing_ends_the_reader();
    void pedal_plugged_after_start_is_found_and_named_data();
    void pedal_plugged_after_start_is_found_and_named();

private:
    // Left to each test rather than done in init(), because devices, settings and HID_AVAILABLE
    // must be in place before the window is built: building it already chooses the profile and
    // starts the reader.
    void make_window();
    std::unique_ptr<QTemporaryDir> _home;
    test::ScriptedPrompter _prompter;
    // Declared last so that it is destroyed first, while the prompter it points to and the home
    // directory still exist.
    std::unique_ptr<MainWindow> _window;
};

// Runs once, before the first init(), so messages from every test pass through keep_message.
void TestAppPedal::initTestCase() {
    previous_handler = qInstallMessageHandler(keep_message);
}

// Gives each data row a clean start. The new temporary HOME keeps anything stored beneath it from
// reaching the next row, and replacing _home removes the previous directory, which is possible
// because cleanup() has already destroyed the window.
void TestAppPedal::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    qputenv("HOME", _home->path().toUtf8());
    fake::reset();
    // One test sets the global HID_AVAILABLE to false, so availability is decided again for each
    // row, after the fake has been reset.
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    std::lock_guard<std::mutex> lock(messages_mutex);
    messages.clear();
}

// Runs after failed tests too, so the window may be null, hidden or still open. It is closed
// before it is destroyed, so shutdown goes through the same close path as in the program.
void TestAppPedal::cleanup() {
    if (_window)
        _window->close();
    _window.reset();
    // A reader handed off after its bounded wait (or one that began a slow read just before
    // the delay was lifted) may still be ending; the next test counts open handles.
    QTRY_COMPARE_WITH_TIMEOUT(fake::open_handles(), 0, 10000);
    set_theme(QStringLiteral("light"));
    std::lock_guard<std::mutex> lock(messages_mutex);
    // Part of the message Qt emits when a QThread object is destroyed while still running.
    // Checking after the window is gone and the handles are closed covers the teardown of every
    // test, not just those about the reader's lifetime.
    for (const QString& m : messages)
        QVERIFY2(!m.contains(QLatin1String("Destroyed while thread")), qPrintable(m));
}

// Message boxes go to the scripted prompter, which records them instead of waiting for a user. The
// window is not shown: construction alone starts the reader.
void TestAppPedal::make_window() {
    _window = std::make_unique<MainWindow>(&_prompter);
}

// The third number of a pedal is how many interfaces it has. The last two columns are zero-based
// indexes into the paths returned by add_pedal: opened_pedal 0 with opened_iface 2 means the third
// interface of the first pedal.
void TestAppPedal::profile_at_start_data() {
    QTest::addColumn<QList<QList<int>>>("pedals"); // vendor, product, interfaces
    QTest::addColumn<Json>("saved");
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<Json>("buttons");
    QTest::addColumn<int>("iface"); // -1: none
    QTest::addColumn<int>("opened_pedal");
    QTest::addColumn<int>("opened_iface");

    // Each pair in custom starts with 2, while those in the other two sets start with 1, so the
    // buttons alone reveal whether a saved record was used.
    const Json custom = Json::parse(R"({"rewind": [2, 16], "play": [2, 32], "forward": [2, 64]})");
    const Json rs28 = Json::parse(R"({"rewind": [1, 4], "play": [1, 2], "forward": [1, 8]})");
    const Json rs28h = Json::parse(R"({"rewind": [1, 1], "play": [1, 2], "forward": [1, 4]})");
    // The interface is passed as Json rather than int so that rows can store null, a number, or a
    // string of the wrong type.
    const auto record = [&](int vid, int pid, const Json& iface) {
        return Json{{"name", "Pédale"},
                    {"vid", vid},
                    {"pid", pid},
                    {"buttons", custom},
                    {"hid_interface", iface}};
    };

    // The order of preference outranks the order of plugging in: the first pedal would get a
    // built-in profile, yet the second wins because it has a saved one.
    QTest::newRow("saved profile of the second beats built-in of the first")
        << QList<QList<int>>{{0x07b4, 0x0111, 1}, {0x33a2, 0x0500, 1}}
        << Json{{"33a2:0500", record(0x33a2, 0x0500, nullptr)}} << 0x33a2 << 0x0500 << custom << -1
        << 1 << 0;
    // The first pedal could only get the default binding, as the next row shows, so the second is
    // chosen for its built-in profile.
    QTest::newRow("built-in profile of the second beats default of the first")
        << QList<QList<int>>{{0x33a2, 0x0500, 1}, {0x07b4, 0x0218, 1}} << Json::object() << 0x07b4
        << 0x0218 << rs28h << -1 << 1 << 0;
    QTest::newRow("unknown model of a known vendor: default binding")
        << QList<QList<int>>{{0x33a2, 0x0500, 2}} << Json::object() << 0x33a2 << 0x0500 << rs28
        << -1 << 0 << 0;
    // The pedal has three interfaces and the record names number 2, so the path expected is the
    // third one. The next row differs only in storing null, and the first path is opened instead.
    QTest::newRow("saved interface 2 is opened")
        << QList<QList<int>>{{0x07b4, 0x0111, 3}} << Json{{"07b4:0111", record(0x07b4, 0x0111, 2)}}
        << 0x07b4 << 0x0111 << custom << 2 << 0 << 2;
    QTest::newRow("saved interface null: opened by its IDs")
        << QList<QList<int>>{{0x07b4, 0x0111, 3}}
        << Json{{"07b4:0111", record(0x07b4, 0x0111, nullptr)}} << 0x07b4 << 0x0111 << custom << -1
        << 0 << 0;

    // Without its buttons the record cannot be used. Its pedal is listed first, so choosing the
    // second shows that the search goes on to other saved records instead of stopping or falling
    // back at once.
    Json damaged = record(0x07b4, 0x0110, nullptr);
    damaged.erase("buttons");
    QTest::newRow("damaged record passed over for the next saved one")
        << QList<QList<int>>{{0x07b4, 0x0110, 1}, {0x07b4, 0x0112, 1}}
        << Json{{"07b4:0110", damaged}, {"07b4:0112", record(0x07b4, 0x0112, nullptr)}} << 0x07b4
        << 0x0112 << custom << -1 << 1 << 0;
    // The interface is the string "2", not a number. The whole record is rejected, not just that
    // field: the expected buttons are rs28 rather than custom.
    QTest::newRow("damaged record passed over for the built-in profile")
        << QList<QList<int>>{{0x07b4, 0x0111, 1}}
        << Json{{"07b4:0111", record(0x07b4, 0x0111, "2")}} << 0x07b4 << 0x0111 << rs28 << -1 << 0
        << 0;
    // An array where an object is expected counts as having no saved profiles, and the pedal still
    // starts with rs28.
    QTest::newRow("saved profiles not an object")
        << QList<QList<int>>{{0x07b4, 0x0111, 1}} << Json::array({1, 2}) << 0x07b4 << 0x0111 << rs28
        << -1 << 0 << 0;
}

void TestAppPedal::profile_at_start() {
    QFETCH(QList<QList<int>>, pedals);
    QFETCH(Json, saved);
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(Json, buttons);
    QFETCH(int, iface);
    QFETCH(int, opened_pedal);
    QFETCH(int, opened_iface);

    std::vector<std::vector<QByteArray>> paths;
    for (int i = 0; i < pedals.size(); ++i) {
        const auto& p = pedals[i];
        paths.push_back(fake::add_pedal(static_cast<std::uint16_t>(p[0]),
                                        static_cast<std::uint16_t>(p[1]),
                                        QStringLiteral("Pédalier %1").arg(i), p[2], i));
    }
    {
        // Stored before the window is built, since the profile is chosen during construction and a
        // later change would come too late.
        AppSettings settings;
        QVERIFY(settings.set("pedal.saved_profiles", saved));
    }

    make_window();
    QVERIFY(test::pedal_controller(*_window)->reader());
    const QString connecting =
        QString::fromUtf8("Connexion pédalier… VID=%1 PID=%2")
            .arg(hex_id(static_cast<std::uint16_t>(vid)), hex_id(static_cast<std::uint16_t>(pid)));
    // Compared directly, with no event loop run by the test since construction, so this is the
    // text set at start. The QTRY_COMPARE further down runs the loop that lets the reader's own
    // report arrive.
    QCOMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + connecting);

    const PedalProfile& profile = test::pedal_controller(*_window)->reader()->profile();
    QCOMPARE(int(profile.vendor_id), vid);
    QCOMPARE(int(profile.product_id), pid);
    QCOMPARE(QString::fromStdString(buttons_to_json(profile.buttons).dump()),
             QString::fromStdString(buttons.dump()));
    // An absent interface becomes -1, the value the iface column uses for none.
    QCOMPARE(profile.hid_interface.value_or(-1), iface);

    QTRY_COMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + connected);
    QVERIFY(test::player_panel(*_window)->pedal_connected());
    // Compares the whole list of opened paths, so opening a second interface or another pedal on
    // the way to the right one would fail too.
    QCOMPARE(fake::opened_paths(), std::vector<QByteArray>{paths[opened_pedal][opened_iface]});
}

void TestAppPedal::no_pedal() {
    // A HID device is present, but its vendor 0x046d is not among those the detection box lists,
    // so it must not be taken for a pedal.
    fake::add_interface({0x046d, 0xc52b, "mouse", 0, 1, 2, QStringLiteral("Souris")});
    make_window();
    QVERIFY(!test::pedal_controller(*_window)->reader());
    const QString text = pedal_glyph + QString::fromUtf8("Aucun pédalier détecté");
    QCOMPARE(test::toolbar_pedal_label(*_window)->text(), text);
    QCOMPARE(test::status_pedal_label(*_window)->text(), text);
    // Label colours come from the application style sheet, so it is set just for this check and
    // cleared again before the reconnection steps.
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
    QCOMPARE(test::text_colour(test::status_pedal_label(*_window)), COLORS.warning);
    qApp->setStyleSheet(QString());

    // A reader that runs, here retrying a pedal that went away, is left running.
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    test::trigger(*_window, "reconnect_pedal");
    QPointer<FootPedalWorker> reader = test::pedal_controller(*_window)->reader();
    QVERIFY(reader);
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());
    // With the pedal gone, reconnecting finds nothing and shows the "none" text, but must not
    // replace the reader. The pointer comparison proves it is the same object, and the final wait
    // shows that its own report still reaches the label.
    fake::unplug(path, QStringLiteral("gone"));
    test::trigger(*_window, "reconnect_pedal");
    QCOMPARE(test::status_pedal_label(*_window)->text(), text);
    QCOMPARE(test::pedal_controller(*_window)->reader(), reader.data());
    QVERIFY(reader->isRunning());
    QTRY_VERIFY(test::status_pedal_label(*_window)->text().startsWith(
        pedal_glyph + QString::fromUtf8("Pédalier déconnecté (")));
}

// A pedal is plugged in, so the missing reader can only be due to the flag, which must be cleared
// after init() and before the window is built. The toolbar keeps its placeholder and the status
// bar stays empty, even after a reconnection request.
void TestAppPedal::no_hid_support_changes_nothing() {
    fake::add_pedal(0x07b4, 0x0111, std::nullopt);
    HID_AVAILABLE = false;
    make_window();
    QVERIFY(!test::pedal_controller(*_window)->reader());
    QCOMPARE(test::toolbar_pedal_label(*_window)->text(), QString::fromUtf8("🦶 Pédalier: —"));
    QCOMPARE(test::status_pedal_label(*_window)->text(), QString());
    test::trigger(*_window, "reconnect_pedal");
    QVERIFY(!test::pedal_controller(*_window)->reader());
    QCOMPARE(test::status_pedal_label(*_window)->text(), QString());
}

// As without HID support, a pedal is present but must not be opened. The setting is stored before
// construction, then changed through the running controller's own settings object.
void TestAppPedal::disabled_pedal_changes_nothing() {
    fake::add_pedal(0x07b4, 0x0111, std::nullopt);
    {
        AppSettings settings;
        QVERIFY(settings.set("pedal.enabled", false));
    }
    make_window();
    QVERIFY(!test::pedal_controller(*_window)->reader());
    QCOMPARE(test::toolbar_pedal_label(*_window)->text(), QString::fromUtf8("🦶 Pédalier: —"));
    QCOMPARE(test::status_pedal_label(*_window)->text(), QString());

    // Switched on, the reader starts; switched off again, "Reconnecter" leaves it running.
    QVERIFY(test::pedal_controller(*_window)->settings().set("pedal.enabled", true));
    // Found by its visible text, so this also covers the menu entry itself and not only the slot
    // behind it.
    QAction* reconnect = action_named(*_window, QString::fromUtf8("🔄  Reconnecter le pédalier"));
    QVERIFY(reconnect);
    reconnect->trigger();
    QPointer<FootPedalWorker> reader = test::pedal_controller(*_window)->reader();
    QVERIFY(reader);
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + connected);

    QVERIFY(test::pedal_controller(*_window)->settings().set("pedal.enabled", false));
    reconnect->trigger();
    // With the setting on, the same action would replace the reader, as
    // restart_replaces_the_reader() shows. Here the pointer must be unchanged and the thread still
    // running.
    QCOMPARE(test::pedal_controller(*_window)->reader(), reader.data());
    QVERIFY(reader->isRunning());
    QCOMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + connected);
}

// Seven cases for each of the two themes, 14 rows in all. The colour column holds the name of a
// palette field rather than a value, so one row definition serves both themes.
void TestAppPedal::status_labels_data() {
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("state"); // as reported: connected, not connected, paused
    QTest::addColumn<QString>("colour");

    for (const QString& theme : {QStringLiteral("light"), QStringLiteral("dark")}) {
        const auto row = [&](const char* name, const QString& msg, const char* state,
                             const char* colour) {
            // The temporary string behind qPrintable lasts only for this statement, which is
            // enough because QtTest copies the row name.
            QTest::newRow(qPrintable(theme + QLatin1Char(' ') + QLatin1String(name)))
                << theme << msg << QString::fromLatin1(state) << QString::fromLatin1(colour);
        };
        row("connected", connected, "connected", "success");
        row("disconnected", QString::fromUtf8("Pédalier déconnecté (device closed)"),
            "not connected", "warning");
        row("connecting", QString::fromUtf8("Connexion pédalier… VID=0x7b4 PID=0x111"),
            "not connected", "warning");
        row("none", QString::fromUtf8("Aucun pédalier détecté"), "not connected", "warning");
        row("settings open", QString::fromUtf8("Paramètres ouverts…"), "paused", "text_dim");
        // The colour follows the state, never the wording.
        row("connected, other words", QStringLiteral("Prêt"), "connected", "success");
        row("not connected, connected words", connected, "not connected", "warning");
    }
}

void TestAppPedal::status_labels() {
    QFETCH(QString, theme);
    QFETCH(QString, msg);
    QFETCH(QString, state);
    QFETCH(QString, colour);
    const bool is_connected = state == QLatin1String("connected");

    // The window is built before the theme is switched, so the labels have to follow a change made
    // while they exist.
    make_window();
    set_theme(theme);
    // The labels take their colour from the application's style sheet, as in the program.
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
    QString expected_colour;
    // Looks up the field by name and reads it from COLORS through a member pointer, after
    // set_theme(), so the expected value belongs to the theme under test. A misspelt name leaves
    // the string empty and fails the '#' check below.
    for (const Palette::Field& field : Palette::FIELDS) {
        if (colour == QLatin1String(field.name))
            expected_colour = COLORS.*field.colour;
    }
    QVERIFY(expected_colour.startsWith(QLatin1Char('#')));
    // A failed QCOMPARE returns from the lambda only, not from the test, so the dialog is still
    // rejected afterwards. The player panel's label is compared separately because its prefix also
    // contains the word "Pédalier:".
    auto check = [&] {
        QCOMPARE(test::player_panel(*_window)->pedal_connected(), is_connected);
        QCOMPARE(test::toolbar_pedal_label(*_window)->text(), pedal_glyph + msg);
        QCOMPARE(test::text_colour(test::toolbar_pedal_label(*_window)), expected_colour);
        QCOMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + msg);
        QCOMPARE(test::text_colour(test::status_pedal_label(*_window)), expected_colour);
        QCOMPARE(test::pedal_label(*test::player_panel(*_window))->text(),
                 QString::fromUtf8("🦶 Pédalier: ") + msg);
    };
    // Start from the other state, so nothing passes by staying as it was.
    emit test::pedal_controller(*_window)->connection_changed(!is_connected, QStringLiteral("x"));
    if (state == QLatin1String("paused")) {
        // The settings dialog holds the pedal while it is open.
        test::trigger(*_window, "settings");
        auto* dialog = test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
        QVERIFY(dialog);
        check();
        dialog->reject();
    } else {
        // Emitting the controller's signal by hand drives all three labels without a device or a
        // reader, so any state can be paired with any wording.
        emit test::pedal_controller(*_window)->connection_changed(is_connected, msg);
        check();
    }
}

void TestAppPedal::detection_box_data() {
    QTest::addColumn<bool>("with_pedals");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none")
        << false
        << QString::fromUtf8("Aucun périphérique détecté (VIDs : 0x5f3, 0x7b4, 0x911, 0x33a2).\n\n"
                             "Vérifiez :\n• Le câble USB du pédalier\n"
                             "• Les règles udev (Aide → Règle udev pédalier)");
    // The first pedal has three interfaces and the second has one, yet the box counts 2 devices,
    // not 4. A pedal without a product string is listed as "?", and IDs lose their leading zero:
    // 0x07b4 appears as 0x7b4.
    QTest::newRow("two pedals") << true
                                << QString::fromUtf8("2 périphérique(s) trouvé(s) :\n\n"
                                                     "  • RS28 — VID=0x7b4 PID=0x111\n"
                                                     "  • ? — VID=0x33a2 PID=0x293");
}

void TestAppPedal::detection_box() {
    QFETCH(bool, with_pedals);
    QFETCH(QString, expected);

    // Built before the pedals are added, so the box can list them only by looking again when the
    // action is triggered.
    make_window();
    if (with_pedals) {
        fake::add_pedal(0x07b4, 0x0111, QStringLiteral("RS28"), 3);
        fake::add_pedal(0x33a2, 0x0293, std::nullopt, 1);
    }
    // The prompter is shared by all tests, so boxes from earlier ones must be dropped before
    // counting exactly one.
    _prompter.boxes.clear();
    QAction* detect = action_named(*_window, QString::fromUtf8("🔍  Détecter les périphériques"));
    QVERIFY(detect);
    detect->trigger();
    QCOMPARE(_prompter.boxes.size(), 1);
    QCOMPARE(_prompter.boxes[0].title, QString::fromUtf8("Détection HID"));
    QCOMPARE(_prompter.boxes[0].text, expected);
}

// Reconnecting while a reader works normally must end the old one before the action returns, hence
// the direct check of the QPointer. A single open handle at the end shows that the old reader
// released the device.
void TestAppPedal::restart_replaces_the_reader() {
    fake::add_pedal(0x07b4, 0x0111, std::nullopt);
    make_window();
    QPointer<FootPedalWorker> first = test::pedal_controller(*_window)->reader();
    QVERIFY(first);
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());

    test::trigger(*_window, "reconnect_pedal");
    QVERIFY(first.isNull()); // ended within the wait, so it is gone
    QVERIFY(test::pedal_controller(*_window)->reader());
    QVERIFY(test::pedal_controller(*_window)->reader()->isRunning());
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());
    QTRY_COMPARE(fake::open_handles(), 1);
}

void TestAppPedal::reader_that_outlives_its_wait_is_not_destroyed() {
    const auto path = fake::add_pedal(0x07b4, 0x0111, std::nullopt)[0];
    make_window();
    QPointer<FootPedalWorker> first = test::pedal_controller(*_window)->reader();
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());

    // A read that hangs longer than the 3 s the window waits for.
    fake::set_read_delay_ms(4500);
    const int reads = fake::read_calls(path);
    QTRY_VERIFY(fake::read_calls(path) > reads); // the reader is now inside such a read
    // Only that read hangs: the reader that replaces it must read at once, or it could
    // itself outlive the wait at close.
    fake::set_read_delay_ms(0);
    test::trigger(*_window, "reconnect_pedal");

    // The action waited 3 s of a 4.5 s read, leaving at most about 1.5 s in which these checks see
    // the old reader running. It must have no parent by then, otherwise destroying the window
    // would delete a running thread. A replacement is already in place.
    QVERIFY(first);
    QVERIFY(first->isRunning());
    QVERIFY(first->parent() == nullptr);
    QVERIFY(test::pedal_controller(*_window)->reader() != first.data());
    // Once its read returns it ends, and only then goes.
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(test::player_panel(*_window)->pedal_connected(), 10000);
}

void TestAppPedal::closing_ends_the_reader() {
    fake::add_pedal(0x07b4, 0x0111, std::nullopt);
    make_window();
    _window->show();
    QPointer<FootPedalWorker> reader = test::pedal_controller(*_window)->reader();
    QTRY_VERIFY(test::player_panel(*_window)->pedal_connected());

    QVERIFY(_window->close());
    // Checked without polling: close() must itself wait for the reader and release the device. The
    // object may survive until the window is destroyed, but no longer, as the last check requires.
    QVERIFY(reader.isNull() || reader->isFinished());
    QCOMPARE(fake::open_handles(), 0);
    _window.reset();
    QVERIFY(reader.isNull());
}

// product is what the device reports and model is what the labels must show. A null product stands
// for a device that reports none, which differs from an empty string.
void TestAppPedal::pedal_plugged_after_start_is_found_and_named_data() {
    QTest::addColumn<int>("vid");
    QTest::addColumn<int>("pid");
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("model");
    QTest::newRow("its product string")
        << int(VEC_VID) << int(VEC_INFINITY_PID) << QStringLiteral("VEC Infinity IN-USB-2")
        << QStringLiteral("VEC Infinity IN-USB-2");
    QTest::newRow("no product string: the built-in name")
        << int(PHILIPS_VID) << int(PHILIPS_ACC2330_PID) << QString()
        << QStringLiteral("Philips ACC2330");
    // The name comes from the device, so tags inside it must reach the user as literal characters
    // and not as formatting.
    QTest::newRow("markup shown as text")
        << int(OLYMPUS_VID) << 0x0111 << QStringLiteral("<b>RS28</b>")
        << QStringLiteral("<b>RS28</b>");
}

void TestAppPedal::pedal_plugged_after_start_is_found_and_named() {
    QFETCH(int, vid);
    QFETCH(int, pid);
    QFETCH(QString, product);
    QFETCH(QString, model);
    make_window();
    const QString none = pedal_glyph + QString::fromUtf8("Aucun pédalier détecté");
    QCOMPARE(test::status_pedal_label(*_window)->text(), none);

    // Plugged in: the look that udev's event or the listing's tick starts finds it.
    const auto path =
        fake::add_pedal(static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid),
                        product.isNull() ? std::nullopt : std::optional<QString>(product))[0];
    // Started by hand so that the test depends on neither udev nor the timer.
    test::pedal_controller(*_window)->hotplug()->look();
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(), pedal_glyph + connected);
    const QString about = QString::fromUtf8("Pédalier : ") + model;
    for (QLabel* label :
         {test::status_pedal_label(*_window), test::toolbar_pedal_label(*_window)}) {
        QCOMPARE(label->accessibleDescription(), about);
        // Compares what the user would read. If Qt would treat the tooltip as rich text, it is
        // rendered first: an escaped name comes back with its tags visible, while an unescaped one
        // would be reduced to "RS28" and fail.
        QTextDocument shown;
        shown.setHtml(label->toolTip());
        QCOMPARE(Qt::mightBeRichText(label->toolTip()) ? shown.toPlainText() : label->toolTip(),
                 about);
    }

    // Gone: the status says why in French, and names no model.
    fake::unplug(path, QStringLiteral("Input/output error"));
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(),
                 pedal_glyph + QString::fromUtf8("Pédalier déconnecté (lecture impossible : "
                                                 "pédalier absent ou débranché)"));
    QCOMPARE(test::status_pedal_label(*_window)->toolTip(), QString());
    QCOMPARE(test::toolbar_pedal_label(*_window)->accessibleDescription(), QString());
}

// Creates the QApplication that the widgets need. The moc file is included below because the
// Q_OBJECT class is defined in this source file rather than in a header.
QTEST_MAIN(TestAppPedal)
#include "tst_app_pedal.moc"
