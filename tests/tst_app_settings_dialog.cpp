/*
 * Checks the settings dialog on its own, without the main window: what it shows from a settings
 * store, what values() gives back, and what OK, Cancel and pedal captures do to the file. A test
 * first stores settings or plugs in fake pedals, then builds the dialog, which fills its controls
 * from them. It drives the controls by object name and reads the result from labels, the store or
 * the JSON file. HOME, the theme, HID_AVAILABLE and the fake pedals are shared by the whole
 * process, so init sets them up afresh and the tests cannot run side by side.
 */
#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_devices.h"
#include "pedal/ui/hid_capture_dialog.h"
#include "pedal/ui/hid_test_dialog.h"
#include "settings/app_settings.h"
#include "support/fake_hidapi.h"
#include "support/opened_dialog.h"
#include "support/test_files.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

// Test data columns find their type through Qt's meta-type system, and several columns here hold
// Json. The macro must stand at global scope, before the first use of the type in a column.
Q_DECLARE_METATYPE(orvalis::Json)

namespace {

// A part of the dialog by its object name; the test stops when it is missing.
template <typename T> T* part(const QObject& dialog, const QString& name) {
    // A widget of the right name but another class is not found either. The helper has a value to
    // return, so it cannot leave through QVERIFY and ends the program with qFatal.
    T* found = dialog.findChild<T*>(name);
    if (!found)
        qFatal("no %s in the dialog", qPrintable(name));
    return found;
}

// The parts of a row share the action's name behind a prefix, so the label and the capture button
// of one action are found without knowing the order of the rows.
QLabel* binding_label(const SettingsDialog& dialog, PedalAction action) {
    return part<QLabel>(dialog, QStringLiteral("binding_") + pedal_action_name(action));
}

QPushButton* capture_button(const SettingsDialog& dialog, PedalAction action) {
    return part<QPushButton>(dialog, QStringLiteral("capture_") + pedal_action_name(action));
}

QKeySequenceEdit* shortcut_edit(const SettingsDialog& dialog, RemoteCommand command) {
    return part<QKeySequenceEdit>(dialog,
                                  QStringLiteral("shortcut_") + remote_command_name(command));
}

// This is the label next to a shortcut that tells why its key was refused. It exists even when
// nothing is refused and is then hidden, so tests look at its visibility and not at its presence.
QLabel* refusal_label(const SettingsDialog& dialog, RemoteCommand command) {
    return part<QLabel>(dialog, QStringLiteral("shortcut_refusal_") + remote_command_name(command));
}

// The click is handled before this returns, so the caller can read the file, the signals and
// saved_ok() on its next line.
void press(SettingsDialog& dialog, QDialogButtonBox::StandardButton button) {
    part<QDialogButtonBox>(dialog, QStringLiteral("settings_buttons"))->button(button)->click();
}

// The key of the pedal whose profile OK would store.
std::optional<QString> selected_key(const SettingsDialog& dialog) {
    // values() gives the edited state without storing it, which lets a test look at it before or
    // without OK.
    const auto pedal = dialog.values().pedal;
    return pedal ? std::optional<QString>(pedal->key) : std::nullopt;
}

// An empty result has two meanings: no pedal is selected, or the selected profile names no
// interface. A test that must tell them apart checks selected_key as well.
std::optional<int> hid_interface(const SettingsDialog& dialog) {
    const auto pedal = dialog.values().pedal;
    return pedal ? pedal->profile.hid_interface : std::nullopt;
}

// The real capture: the pedal is pressed once the reader of `interface` has its baseline.
void press_when_listening(HidCaptureDialog* capture, const QByteArray& path,
                          const std::vector<std::uint8_t>& report, int interface = 0) {
    // A failed QVERIFY in a helper leaves the helper only. The test then goes on, and ended()
    // fails after its full wait because no press comes.
    QVERIFY(capture->worker());
    // The capture is the context object, so the lambda runs in the capture's thread and the
    // connection ends when the capture is deleted. Path and report are copied because the call
    // comes after this function has returned.
    QObject::connect(capture->worker(), &HidCaptureWorker::detecting, capture,
                     [path, report, interface](int listening) {
                         // Each interface announces itself on its own. The number has to match the
                         // path, as paths[1] goes with interface 1; otherwise the press is queued
                         // when another interface is ready.
                         if (listening == interface)
                             fake::queue_report(path, report);
                     });
}

// Closes the message box the dialog shows and gives "title|text"; empty when none shows.
QString close_message_box(const QWidget& dialog) {
    const auto boxes = dialog.findChildren<QMessageBox*>();
    for (QMessageBox* box : boxes) {
        // A box closed earlier can remain a child of the dialog until it is deleted, so hidden
        // ones are passed over to keep an old message from being read twice.
        if (!box->isVisible())
            continue;
        const QString seen = box->windowTitle() + QLatin1Char('|') + box->text();
        // Closing the box here leaves the way free for the next call, which then reads the next
        // message and not this one.
        box->done(QMessageBox::Ok);
        return seen;
    }
    return {};
}

// The capture the dialog opens for `action`, over it and without blocking.
HidCaptureDialog* open_capture(const SettingsDialog& dialog, PedalAction action) {
    capture_button(dialog, action)->click();
    auto* capture = test::opened_dialog<HidCaptureDialog>(QStringLiteral("hid_capture_dialog"));
    // A capture that hangs on another parent counts as not opened, so the QVERIFY on the result
    // also checks the parent.
    if (capture != nullptr && capture->parentWidget() != &dialog)
        return nullptr;
    return capture;
}

// Waits for the capture to end: accepted a moment after a press, or closed.
bool ended(HidCaptureDialog* capture) {
    // The spy sees only what is emitted after it is made, so this must be called before the event
    // loop gets a chance to end the capture. wait() runs that loop itself, which is also what lets
    // the queued press arrive, and gives false after 15 seconds.
    QSignalSpy finished(capture, &QDialog::finished);
    return finished.wait(15000);
}

// The three actions every pedal has; the fourth pedal's row is checked on its own.
QStringList binding_texts(const SettingsDialog& dialog) {
    // The texts follow the order of ACTION_LABELS, so the expected lists read rewind, play,
    // forward.
    QStringList texts;
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS()) {
        if (action != PedalAction::FinishNext)
            texts << binding_label(dialog, action)->text();
    }
    return texts;
}

const QString NONE = QStringLiteral("Non configuré");
// The texts of the default bindings, which a pedal gets when it has neither a usable saved profile
// nor a built-in one: rewind on [1, 4], play on [1, 2], forward on [1, 8]. The first number is the
// byte of the report, the second the value in it, shown in hexadecimal.
const QString B14 = QStringLiteral("byte 1,  0x4  (bitmask)");
const QString B12 = QStringLiteral("byte 1,  0x2  (bitmask)");
const QString B18 = QStringLiteral("byte 1,  0x8  (bitmask)");

} // namespace

// A slot whose name ends in _data fills the rows of the test of the same name, and init and
// cleanup run around each row. Dialogs are mostly locals built on *_settings, so they are gone
// before cleanup deletes the store they refer to.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void cleanupTestCase();

    void layout_and_defaults();
    void values_read_back_data();
    void values_read_back();
    void no_pedal_connected();
    void unreadable_ids_and_the_raw_monitor();
    void pedal_names_in_the_list_data();
    void pedal_names_in_the_list();
    void bindings_of_the_selected_pedal_data();
    void bindings_of_the_selected_pedal();
    void fmt_binding_data();
    void fmt_binding();
    void workflow_fields();
    void workflow_values_read_back_data();
    void workflow_values_read_back();
    void ok_stores_every_option();
    void ok_writes_the_file_once();
    void stored_names_data();
    void stored_names();
    void cancel_changes_nothing();
    void refresh_with_the_pedal_unplugged();
    void capture_on_interface_1_serves_the_whole_pedal();
    void rejected_or_abandoned_captures_are_lost();
    void failed_saves_are_collected();
    void without_hid_support();
    void fourth_pedal_row_data();
    void fourth_pedal_row();
    void fourth_pedal_is_captured_and_saved();
    void global_shortcuts_tab();
    void global_shortcuts_saved();

private:
    // The store is declared after the folder so that it is destroyed first, the same order cleanup
    // follows.
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<AppSettings> _settings;
    QString settings_file() const { return _settings->path(); }
    Json file_json() const;
};

void TestSettingsDialog::init() {
    // The pedals of the test before are removed first, so each test starts with none and plugs in
    // its own before it builds the dialog.
    fake::reset();
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // AppSettings works out its path from the home folder, so HOME has to point to the temporary
    // one before the store is built.
    qputenv("HOME", _home->path().toUtf8());
    _settings = std::make_unique<AppSettings>();
    // Stops the test before it could read or overwrite the settings of whoever runs it.
    QVERIFY(_settings->path().startsWith(_home->path()));
}

void TestSettingsDialog::cleanup() {
    // Set back here and not at the end of the test that clears it, because a failed check leaves
    // that test early and the later ones would run without HID support.
    HID_AVAILABLE = true;
    _settings.reset();
    _home.reset();
}

void TestSettingsDialog::cleanupTestCase() {
    // init already resets the fake layer before each test, so this clears what the last one left.
    fake::reset();
}

Json TestSettingsDialog::file_json() const {
    QFile file(settings_file());
    if (!file.open(QIODevice::ReadOnly)) {
        // A missing file gives a null value, so a comparison with an expected value fails instead
        // of stopping the run.
        return Json();
    }
    return Json::parse(file.readAll().toStdString());
}

void TestSettingsDialog::layout_and_defaults() {
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Paramètres – Orvalis"));
    QCOMPARE(dialog.minimumWidth(), 560);
    QCOMPARE(part<QTabWidget>(dialog, "settings_tabs")->count(), 3);
    QCOMPARE(part<QTabWidget>(dialog, "settings_tabs")->tabText(0),
             QStringLiteral("🦶  Pédalier"));
    QCOMPARE(part<QTabWidget>(dialog, "settings_tabs")->tabText(1),
             QStringLiteral("⚙️  Général"));
    QCOMPARE(part<QTabWidget>(dialog, "settings_tabs")->tabText(2),
             QStringLiteral("⌨️  Raccourcis globaux"));

    QVERIFY(part<QCheckBox>(dialog, "pedal_enable")->isChecked());
    QCOMPARE(part<QCheckBox>(dialog, "pedal_enable")->text(),
             QStringLiteral("Activer le support pédalier"));
    QCOMPARE(part<QPushButton>(dialog, "refresh_pedals")->text(), QStringLiteral("🔄"));
    QCOMPARE(part<QPushButton>(dialog, "refresh_pedals")->toolTip(),
             QStringLiteral("Actualiser la liste des pédaliers connectés"));
    QVERIFY(part<QLineEdit>(dialog, "pedal_vid")->isReadOnly());
    QCOMPARE(part<QLineEdit>(dialog, "pedal_pid")->styleSheet(), QStringLiteral("color: gray;"));
    // These bounds also decide what happens to a stored value out of range: the 100000 of
    // values_read_back_data is shown as 30000.
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->minimum(), 500);
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->maximum(), 30000);
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->singleStep(), 500);
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->suffix(), QStringLiteral(" ms"));
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->value(), 3000);
    QCOMPARE(part<QPushButton>(dialog, "test_hid")->text(),
             QStringLiteral("🎛  Données HID brutes"));
    // The warning is not merely hidden: with HID support there is no such label at all.
    QVERIFY(!dialog.findChild<QLabel*>(QStringLiteral("hid_warning")));

    // Without a name findChild gives the first group box it meets, so this relies on the key
    // assignments being that box. The hint below is likewise the first label inside it.
    const auto* group = dialog.findChild<QGroupBox*>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Assignation des touches"));
    const auto* hint = group->findChild<QLabel*>();
    // The spaces inside the French quotation marks are no-break ones, written as escapes because
    // they look like plain spaces in the source.
    QCOMPARE(hint->text(), QStringLiteral("Sélectionnez un pédalier détecté puis cliquez "
                                          "«\u00A0Capturer\u00A0» et appuyez sur la pédale "
                                          "souhaitée."));
    // The colour is written into the label's own style sheet, so the expected text is built from
    // the palette in force, the light one set by init.
    QCOMPARE(hint->styleSheet(),
             QStringLiteral("color:%1;font-style:italic;").arg(COLORS.text_dim));
    QCOMPARE(SettingsDialog::ACTION_LABELS().size(), std::size_t(4));
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS()) {
        QCOMPARE(binding_label(dialog, action)->styleSheet(),
                 QStringLiteral("font-family:monospace;"));
        QCOMPARE(capture_button(dialog, action)->text(), QStringLiteral("🎯  Capturer"));
        QCOMPARE(capture_button(dialog, action)->width(), 110);
    }

    QCOMPARE(part<QLineEdit>(dialog, "default_author")->text(), QString());
    QCOMPARE(part<QComboBox>(dialog, "theme")->count(), 3);
    QCOMPARE(part<QComboBox>(dialog, "theme")->itemText(1), QStringLiteral("Sombre"));
    QCOMPARE(part<QComboBox>(dialog, "theme")->itemText(2), QStringLiteral("Contraste élevé"));
    // The item data is the name stored in the file, the item text the French label, so the two are
    // checked apart.
    QCOMPARE(part<QComboBox>(dialog, "theme")->itemData(2).toString(),
             QStringLiteral("high_contrast"));
    QCOMPARE(part<QComboBox>(dialog, "theme")->currentData().toString(), QStringLiteral("light"));
    QCOMPARE(part<QCheckBox>(dialog, "auto_play")->text(),
             QStringLiteral("Lecture auto à la sélection"));
    QVERIFY(!part<QCheckBox>(dialog, "auto_play")->isChecked());
    // Opening the dialog writes nothing.
    QVERIFY(!QFile::exists(settings_file()));
}

// The columns hold what is stored and then what the five controls must show. Each row starts from
// an empty store, so a member left out of it shows its default.
void TestSettingsDialog::values_read_back_data() {
    QTest::addColumn<Json>("stored");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<int>("skip");
    QTest::addColumn<QString>("author");
    QTest::addColumn<QString>("theme");
    QTest::addColumn<bool>("auto_play");
    QTest::newRow("stored values")
        << Json{{"pedal", {{"enabled", false}, {"skip_ms", 4500}}},
                {"general", {{"author", "Renée"}, {"theme", "dark"}, {"auto_play", true}}}}
        << false << 4500 << QStringLiteral("Renée") << QStringLiteral("dark") << true;
    // A number out of range is brought to the nearest bound and not replaced by the default 3000.
    QTest::newRow("beyond the range") << Json{{"pedal", {{"skip_ms", 100000}}}} << true << 30000
                                      << QString() << QStringLiteral("light") << false;
    // A value of the wrong kind is not converted but gives way to the default: "yes" and 1 do not
    // count as booleans, 12 does not become a name, and "blue" is a string but no known theme.
    QTest::newRow("wrong kinds") << Json{{"pedal", {{"enabled", "yes"}, {"skip_ms", "fast"}}},
                                         {"general",
                                          {{"author", 12}, {"theme", "blue"}, {"auto_play", 1}}}}
                                 << true << 3000 << QString() << QStringLiteral("light") << false;
}

void TestSettingsDialog::values_read_back() {
    QFETCH(Json, stored);
    QFETCH(bool, enabled);
    QFETCH(int, skip);
    QFETCH(QString, author);
    QFETCH(QString, theme);
    QFETCH(bool, auto_play);
    // The nested object is stored one member at a time under dotted names, such as pedal.skip_ms.
    // The store accepts wrong kinds here, so it is on reading that they are replaced.
    for (const auto& [section, members] : stored.items()) {
        for (const auto& [name, value] : members.items()) {
            QVERIFY(_settings->set(section + "." + name, value));
        }
    }
    SettingsDialog dialog(*_settings);
    QCOMPARE(part<QCheckBox>(dialog, "pedal_enable")->isChecked(), enabled);
    QCOMPARE(part<QSpinBox>(dialog, "skip_ms")->value(), skip);
    QCOMPARE(part<QLineEdit>(dialog, "default_author")->text(), author);
    QCOMPARE(part<QComboBox>(dialog, "theme")->currentData().toString(), theme);
    QCOMPARE(part<QCheckBox>(dialog, "auto_play")->isChecked(), auto_play);
}

void TestSettingsDialog::no_pedal_connected() {
    SettingsDialog dialog(*_settings);
    // The placeholder is a real row of the list, so the count is 1 even with no pedal. It carries
    // no key, which is why selected_key below is empty.
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->count(), 1);
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->itemText(0),
             QStringLiteral("Aucun pédalier détecté"));
    QVERIFY(!selected_key(dialog));
    QCOMPARE(part<QLineEdit>(dialog, "pedal_vid")->text(), QString());
    QCOMPARE(part<QLineEdit>(dialog, "pedal_pid")->text(), QString());
    QCOMPARE(binding_texts(dialog), (QStringList{NONE, NONE, NONE}));

    capture_button(dialog, PedalAction::Play)->click();
    // The message is read and closed before the next button is tried, so the second message cannot
    // be mistaken for this one.
    QCOMPARE(close_message_box(dialog),
             QStringLiteral("Erreur|Aucun pédalier sélectionné.\nBranchez le pédalier et "
                            "cliquez 🔄."));
    // The refusal comes before any capture is opened, so no dialog is left waiting for a pedal
    // that is not there.
    QVERIFY(!test::opened_dialog<HidCaptureDialog>(QStringLiteral("hid_capture_dialog")));

    part<QPushButton>(dialog, "test_hid")->click();
    QCOMPARE(close_message_box(dialog), QStringLiteral("Erreur|Aucun pédalier sélectionné."));
    QCOMPARE(binding_texts(dialog), (QStringList{NONE, NONE, NONE}));
}

void TestSettingsDialog::unreadable_ids_and_the_raw_monitor() {
    fake::add_pedal(OMDS_VID, 0x0293, QStringLiteral("RS"));
    SettingsDialog dialog(*_settings);

    part<QPushButton>(dialog, "test_hid")->click();
    // The monitor deletes itself some time after it closes, so it is held by a QPointer that turns
    // null then and lets the test see the deletion.
    QPointer<HidTestDialog> monitor =
        test::opened_dialog<HidTestDialog>(QStringLiteral("hid_monitor_dialog"));
    QVERIFY(monitor);
    QCOMPARE(monitor->parentWidget(), &dialog);
    // The ids in this title are not padded, 0x293, unlike the four digits of the key 33a2:0293.
    QCOMPARE(monitor->windowTitle(), QStringLiteral("Test HID brut — VID=0x33a2 PID=0x293"));
    monitor->reject();
    // The device must be released as soon as the monitor closes, before the deletion that needs
    // the event loop.
    QCOMPARE(fake::open_handles(), 0);
    // Deleted once closed.
    QTRY_VERIFY(monitor.isNull());

    // The field is read-only for the user, but setText still works from code, and it gives the
    // dialog an id that is no hexadecimal number.
    part<QLineEdit>(dialog, "pedal_vid")->setText(QStringLiteral("0xZZ"));
    part<QPushButton>(dialog, "test_hid")->click();
    QCOMPARE(close_message_box(dialog), QStringLiteral("Erreur|VID/PID invalides."));
    capture_button(dialog, PedalAction::Rewind)->click();
    QCOMPARE(close_message_box(dialog), QStringLiteral("Erreur|VID/PID invalides."));

    // OK still stores the record under the key of the selected pedal. With one id unreadable both
    // are stored as 0, even though the product field still held a good value.
    press(dialog, QDialogButtonBox::Ok);
    const Json record = file_json()["pedal"]["saved_profiles"]["33a2:0293"];
    QCOMPARE(record["vid"], Json(0));
    QCOMPARE(record["pid"], Json(0));
    QCOMPARE(record["name"], Json("RS"));
}

// The product is optional because a device may give no string at all, which is another case than a
// blank one. Both end up with the same general name in the list.
void TestSettingsDialog::pedal_names_in_the_list_data() {
    QTest::addColumn<std::uint16_t>("vid");
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<std::optional<QString>>("product");
    QTest::addColumn<QString>("item");
    // The spaces around the product string are trimmed before the key is appended.
    QTest::newRow("product string")
        << OLYMPUS_VID << std::uint16_t(0x0111) << std::optional<QString>(" RS28H/N Foot Control ")
        << QStringLiteral("RS28H/N Foot Control  —  07b4:0111");
    QTest::newRow("no product string")
        << OMDS_VID << std::uint16_t(0x0999) << std::optional<QString>()
        << QStringLiteral("Pédalier USB  —  33a2:0999");
    QTest::newRow("blank product string")
        << OLYMPUS_VID << std::uint16_t(0x0110) << std::optional<QString>("  ")
        << QStringLiteral("Pédalier USB  —  07b4:0110");
}

void TestSettingsDialog::pedal_names_in_the_list() {
    QFETCH(std::uint16_t, vid);
    QFETCH(std::uint16_t, pid);
    QFETCH(std::optional<QString>, product);
    QFETCH(QString, item);
    fake::add_pedal(vid, pid, product, 2);
    SettingsDialog dialog(*_settings);
    // The pedal was plugged in with two interfaces, and they must be merged into one row.
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->count(), 1);
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->itemText(0), item);
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->itemData(0).toString(),
             device_key(vid, pid));
    QCOMPARE(selected_key(dialog), std::optional<QString>(device_key(vid, pid)));
    // The fields show the ids padded to four digits, so 0x07b4 keeps its leading zero.
    QCOMPARE(part<QLineEdit>(dialog, "pedal_vid")->text(),
             QStringLiteral("0x%1").arg(vid, 4, 16, QLatin1Char('0')));
    QCOMPARE(part<QLineEdit>(dialog, "pedal_pid")->text(),
             QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0')));
}

void TestSettingsDialog::bindings_of_the_selected_pedal_data() {
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<Json>("saved"); // the record under the pedal's key, or null for none
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("iface"); // -1: none

    // A usable record without a forward button: the row below expects that action to read as
    // unassigned, so a saved profile is not completed from the defaults. The play value 30 is
    // 0x1e, four bits set, and is shown as an exact value; the rewind value 1 is a single bit.
    const Json good = {{"name", "RS28"},
                       {"vid", 1972},
                       {"pid", 273},
                       {"buttons", {{"play", {2, 30}}, {"rewind", {1, 1}}}},
                       {"hid_interface", 2}};
    QTest::newRow("saved profile") << std::uint16_t(0x0111) << good
                                   << QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"),
                                                  QStringLiteral("byte 2,  0x1e  (valeur)"), NONE}
                                   << 2;
    // This product has a built-in profile, on bits 1, 2 and 4, and it wins over the default
    // binding when nothing is saved.
    QTest::newRow("built-in profile")
        << std::uint16_t(0x0218) << Json()
        << QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"), B12, B14} << -1;
    // A product of the same vendor that no table knows falls back on the default binding, bits 4,
    // 2 and 1 times 8 of byte 1.
    QTest::newRow("default binding")
        << std::uint16_t(0x0999) << Json() << QStringList{B14, B12, B18} << -1;

    // Each damaged record starts as a copy of the good one with one member spoilt. The record is
    // then dropped as a whole: the interface reads -1 although most copies still hold a 2, and the
    // labels are the defaults and not the surviving buttons.
    Json no_buttons = good;
    no_buttons["buttons"] = "rewind";
    QTest::newRow("buttons not a map")
        << std::uint16_t(0x0111) << no_buttons << QStringList{B14, B12, B18} << -1;
    Json short_pair = good;
    short_pair["buttons"] = {{"play", {2}}};
    QTest::newRow("pair of one") << std::uint16_t(0x0111) << short_pair
                                 << QStringList{B14, B12, B18} << -1;
    Json missing = good;
    missing.erase("buttons");
    QTest::newRow("no buttons") << std::uint16_t(0x0111) << missing << QStringList{B14, B12, B18}
                                << -1;
    // The reverse case: the buttons are intact, and the bad interface alone is enough to have them
    // dropped.
    Json bad_iface = good;
    bad_iface["hid_interface"] = "two";
    QTest::newRow("interface not a number")
        << std::uint16_t(0x0111) << bad_iface << QStringList{B14, B12, B18} << -1;
    QTest::newRow("record not an object")
        << std::uint16_t(0x0111) << Json(42) << QStringList{B14, B12, B18} << -1;
}

void TestSettingsDialog::bindings_of_the_selected_pedal() {
    QFETCH(std::uint16_t, pid);
    QFETCH(Json, saved);
    QFETCH(QStringList, labels);
    QFETCH(int, iface);
    fake::add_pedal(OLYMPUS_VID, pid, std::nullopt);
    if (!saved.is_null()) {
        // The double braces build an object with one member, the record under the pedal's key. A
        // null column means nothing is stored, which is not the same as a damaged record.
        QVERIFY(_settings->set("pedal.saved_profiles",
                               {{device_key(OLYMPUS_VID, pid).toStdString(), saved}}));
    }
    SettingsDialog dialog(*_settings);
    QCOMPARE(binding_texts(dialog), labels);
    QCOMPARE(hid_interface(dialog).value_or(-1), iface);
}

void TestSettingsDialog::fmt_binding_data() {
    QTest::addColumn<std::optional<BindingPair>>("pair");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << std::optional<BindingPair>() << NONE;
    // A value of 0 has no bit to wait for, so it reads the same as an absent binding, whatever its
    // byte.
    QTest::newRow("value 0") << std::optional<BindingPair>(BindingPair{1, 0}) << NONE;
    // One bit set reads as a bit mask, anything else as an exact value: 4 is 100 in binary, while
    // the 30 of the next row is 11110.
    QTest::newRow("bit") << std::optional<BindingPair>(BindingPair{1, 4}) << B14;
    QTest::newRow("exact") << std::optional<BindingPair>(BindingPair{2, 30})
                           << QStringLiteral("byte 2,  0x1e  (valeur)");
    // The highest bit of a byte, 128 or 0x80, is still a single bit and must not be taken for an
    // exact value.
    QTest::newRow("top bit") << std::optional<BindingPair>(BindingPair{0, 128})
                             << QStringLiteral("byte 0,  0x80  (bitmask)");
}

void TestSettingsDialog::fmt_binding() {
    QFETCH(std::optional<BindingPair>, pair);
    QFETCH(QString, text);
    QCOMPARE(SettingsDialog::binding_text(pair), text);
}

namespace {

QString row_label(const QDialog& dialog, QWidget* field) {
    for (auto* form : dialog.findChildren<QFormLayout*>()) {
        // labelForField gives null for a widget that is not itself the field of a row in this
        // form. The cast lets null through and the search goes on with the next form. A control
        // nested in a container is therefore not found: the caller passes the container.
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            return label->text();
    }
    // A text that no label has, so a failed comparison shows at once that the field has no row.
    return QStringLiteral("<none>");
}

} // namespace

// The back-step on resume in the General tab, the play pedal's mode in the Pedal tab.
void TestSettingsDialog::workflow_fields() {
    SettingsDialog dialog(*_settings);
    QCOMPARE(row_label(dialog, part<QDoubleSpinBox>(dialog, "backstep")),
             QStringLiteral("Recul à la reprise :"));
    // The page is asked for by its index, so the test also fails if the field moves to another
    // tab. Index 1 is the General tab.
    QVERIFY(part<QTabWidget>(dialog, "settings_tabs")
                ->widget(1)
                ->isAncestorOf(part<QDoubleSpinBox>(dialog, "backstep")));
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->minimum(), 0.0);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->maximum(), 5.0);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->singleStep(), 0.25);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->value(), 0.0);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->text(), QStringLiteral("0,00 s"));
    // Five steps of 0.25 give 1.25, shown with a decimal comma and two decimals.
    part<QDoubleSpinBox>(dialog, "backstep")->stepBy(5);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->text(), QStringLiteral("1,25 s"));
    QVERIFY(part<QTabWidget>(dialog, "settings_tabs")
                ->widget(1)
                ->isAncestorOf(part<QCheckBox>(dialog, "backstep_grows")));
    QCOMPARE(part<QCheckBox>(dialog, "backstep_grows")->text(),
             QStringLiteral("Plus long après une longue pause"));
    QVERIFY(!part<QCheckBox>(dialog, "backstep_grows")->isChecked());

    QCOMPARE(row_label(dialog, part<QComboBox>(dialog, "play_mode")),
             QStringLiteral("Pédale lecture :"));
    QVERIFY(part<QTabWidget>(dialog, "settings_tabs")
                ->widget(0)
                ->isAncestorOf(part<QComboBox>(dialog, "play_mode")));
    QCOMPARE(part<QComboBox>(dialog, "play_mode")->count(), 2);
    QCOMPARE(part<QComboBox>(dialog, "play_mode")->itemText(0),
             QStringLiteral("Appuyer pour lire / mettre en pause"));
    QCOMPARE(part<QComboBox>(dialog, "play_mode")->itemText(1),
             QStringLiteral("Maintenir pour lire"));
    QCOMPARE(part<QComboBox>(dialog, "play_mode")->currentIndex(), 0);
    QVERIFY(!QFile::exists(settings_file()));
}

// The files are written as raw text and not through the store, so that a row can hold exactly what
// a file on disk might: missing members, values out of range, wrong kinds.
void TestSettingsDialog::workflow_values_read_back_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("mode");
    QTest::newRow("written before these settings")
        << QByteArray(R"({"pedal": {"enabled": true, "skip_ms": 3000},
                          "general": {"author": "", "auto_play": false, "theme": "light"}})")
        << 0.0 << false << 0;
    // The file keeps milliseconds and the field shows seconds: 1750 becomes 1.75. The mode "hold"
    // is the second entry of the list.
    QTest::newRow("stored") << QByteArray(R"({"pedal": {"play_mode": "hold"},
                          "general": {"backstep_ms": 1750, "backstep_grows": true}})")
                            << 1.75 << true << 1;
    // 9000 ms would be 9 seconds, so the field stops at its upper bound of 5.
    QTest::newRow("beyond the range")
        << QByteArray(R"({"general": {"backstep_ms": 9000}})") << 5.0 << false << 0;
    // The mode is compared with its case, so "HOLD" is unknown and gives the first entry. The
    // number 1 is not taken for true.
    QTest::newRow("wrong kinds") << QByteArray(R"({"pedal": {"play_mode": "HOLD"},
                          "general": {"backstep_ms": "1s", "backstep_grows": 1}})")
                                 << 0.0 << false << 0;
}

void TestSettingsDialog::workflow_values_read_back() {
    QFETCH(QByteArray, file);
    QFETCH(double, seconds);
    QFETCH(bool, grows);
    QFETCH(int, mode);
    QVERIFY(test::write_file(settings_file(), file));
    // The store made by init was built when there was no file, so a new one is needed to read what
    // was just written.
    _settings = std::make_unique<AppSettings>();
    SettingsDialog dialog(*_settings);
    QCOMPARE(part<QDoubleSpinBox>(dialog, "backstep")->value(), seconds);
    QCOMPARE(part<QCheckBox>(dialog, "backstep_grows")->isChecked(), grows);
    QCOMPARE(part<QComboBox>(dialog, "play_mode")->currentIndex(), mode);
}

void TestSettingsDialog::ok_stores_every_option() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    // The record of another pedal that is not plugged in. OK adds the selected pedal to the saved
    // profiles and must leave this one as it was.
    const Json other = {{"name", "RS27H/N"},
                        {"vid", 1972},
                        {"pid", 272},
                        {"buttons", {{"rewind", {1, 4}}}},
                        {"hid_interface", nullptr}};
    QVERIFY(_settings->set("pedal.saved_profiles", {{"07b4:0110", other}}));

    SettingsDialog dialog(*_settings);
    part<QCheckBox>(dialog, "pedal_enable")->setChecked(false);
    part<QSpinBox>(dialog, "skip_ms")->setValue(4500);
    part<QLineEdit>(dialog, "default_author")->setText(QStringLiteral("Renée Dupré"));
    part<QComboBox>(dialog, "theme")->setCurrentIndex(1);
    part<QCheckBox>(dialog, "auto_play")->setChecked(true);
    // Shown in seconds but stored in milliseconds, so the file must hold 2250.
    part<QDoubleSpinBox>(dialog, "backstep")->setValue(2.25);
    part<QCheckBox>(dialog, "backstep_grows")->setChecked(true);
    part<QComboBox>(dialog, "play_mode")->setCurrentIndex(1);
    // The spy has to be in place before the click, because the signal is emitted during it.
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    press(dialog, QDialogButtonBox::Ok);
    QCOMPARE(accepted.size(), 1);
    QVERIFY(dialog.saved_ok());

    const Json file = file_json();
    QCOMPARE(file["pedal"]["enabled"], Json(false));
    QCOMPARE(file["pedal"]["skip_ms"], Json(4500));
    QCOMPARE(file["general"]["author"], Json("Renée Dupré"));
    QCOMPARE(file["general"]["theme"], Json("dark"));
    QCOMPARE(file["general"]["auto_play"], Json(true));
    QCOMPARE(file["general"]["backstep_ms"], Json(2250));
    QCOMPARE(file["general"]["backstep_grows"], Json(true));
    QCOMPARE(file["pedal"]["play_mode"], Json("hold"));
    const Json profiles = file["pedal"]["saved_profiles"];
    QCOMPARE(profiles["07b4:0110"], other);
    const Json record = profiles["07b4:0111"];
    // Comparing the dumped text checks the order of the members as well as their values. It also
    // shows that an unset interface is written as null, while the unassigned fourth action is left
    // out of the buttons.
    QCOMPARE(QString::fromStdString(record.dump()),
             QStringLiteral(R"({"name":"RS28H/N","vid":1972,"pid":273,)"
                            R"("buttons":{"rewind":[1,4],"play":[1,2],"forward":[1,8]},)"
                            R"("hid_interface":null})"));
}

namespace {

// Counts the times a file is written in place or renamed into place, through inotify.
class WriteCounter {
public:
    // The folder is watched and not the file: saving by rename puts a new file under the name, and
    // a watch on the old file would not see it. The folder must exist by then, and the name is
    // kept to pick out the events that concern the file.
    explicit WriteCounter(const QString& path) : _name(QFileInfo(path).fileName().toUtf8()) {
        // Non-blocking, so that take() returns when no event is left instead of waiting for one.
        // Close-on-exec keeps the descriptor from leaking into child processes.
        _fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (_fd >= 0)
            inotify_add_watch(_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                              IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~WriteCounter() {
        if (_fd >= 0)
            close(_fd);
    }
    // The destructor closes the descriptor, so a copy would close it a second time.
    WriteCounter(const WriteCounter&) = delete;
    WriteCounter& operator=(const WriteCounter&) = delete;

    // Without an inotify instance take() would count 0, which looks like no write at all. The test
    // checks this first to tell the two apart.
    bool valid() const { return _fd >= 0; }
    // The writes since the last call.
    int take() {
        int count = 0;
        // The buffer is read through inotify_event pointers and needs that type's alignment. It
        // must also have room for one event with the longest file name, which 4096 bytes give
        // amply.
        alignas(inotify_event) char buffer[4096];
        while (true) {
            const ssize_t size = read(_fd, buffer, sizeof buffer);
            // When the queue is empty the non-blocking read fails with -1, which ends the loop.
            // One read may bring several events, and what did not fit comes with the next.
            if (size <= 0)
                break;
            for (ssize_t at = 0; at < size;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // An event without a name has a length of 0, and its name must not be read. A
                // temporary file written in the same folder has another name and is not counted;
                // only its rename onto the watched name is.
                if (event->len > 0 && _name == event->name)
                    ++count;
                // Events vary in length: the fixed header is followed by len bytes of padded name,
                // so the next one starts after both.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
        return count;
    }

private:
    QByteArray _name;
    int _fd = -1;
};

} // namespace

// OK stores everything in one write of the file, whose bytes are those that storing the
// options one by one gives, in the same member order, unknown members kept.
void TestSettingsDialog::ok_writes_the_file_once() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    // An older file: some members missing, one the program does not know.
    const QByteArray older = R"({"general": {"author": "Léa", "later": [1, 2]},
                                 "pedal": {"skip_ms": 2500}, "extra": true})";
    QVERIFY(test::write_file(settings_file(), older));
    _settings = std::make_unique<AppSettings>();

    SettingsDialog dialog(*_settings);
    part<QSpinBox>(dialog, "skip_ms")->setValue(4000);
    part<QComboBox>(dialog, "theme")->setCurrentIndex(1);
    part<QCheckBox>(dialog, "shortcuts_enable")->setChecked(true);
    // Taken before OK, so that the reference file below is built from what the dialog held and not
    // from what it wrote.
    const EditedSettings values = dialog.values();
    QVERIFY(values.pedal);

    // Made after the older file is written, so that write is not counted. The kernel queues the
    // events as they happen, which is why take() needs no wait after the click.
    WriteCounter writes(settings_file());
    QVERIFY(writes.valid());
    press(dialog, QDialogButtonBox::Ok);
    QVERIFY(dialog.saved_ok());
    QCOMPARE(writes.take(), 1);

    // The same values stored one by one, as separate writes, into a copy of the older file.
    const QString copy = _home->filePath(QStringLiteral("one_by_one.json"));
    QVERIFY(test::write_file(copy, older));
    // This store works on a path of its own in the same home, so its many writes do not touch the
    // file under test.
    AppSettings one_by_one(copy);
    const auto text = [](const QString& t) { return t.toUtf8().toStdString(); };
    // The order of these calls is part of the expectation: a member the file lacks is added after
    // those already there, so the sequence has to follow the order in which the dialog stores its
    // options. Swapping two lines could change the bytes.
    QVERIFY(one_by_one.set("pedal.enabled", values.pedal_enabled));
    QVERIFY(one_by_one.set("pedal.skip_ms", values.skip_ms));
    // The whole map is read, extended and stored back, since the pedal's key is a member inside
    // one setting and not a setting of its own.
    Json profiles = one_by_one.value(setting::SAVED_PROFILES);
    profiles[text(values.pedal->key)] = values.pedal->profile.to_saved_record(values.pedal->name);
    QVERIFY(one_by_one.set("pedal.saved_profiles", profiles));
    QVERIFY(one_by_one.set("pedal.play_mode", "toggle"));
    QVERIFY(one_by_one.set("general.author", text(values.author)));
    QVERIFY(one_by_one.set("general.theme", "dark"));
    QVERIFY(one_by_one.set("general.auto_play", values.auto_play));
    QVERIFY(one_by_one.set("general.backstep_ms", values.backstep_ms));
    QVERIFY(one_by_one.set("general.backstep_grows", values.backstep_grows));
    QVERIFY(one_by_one.set("general.output_device", ""));
    Json shortcuts = Json::object();
    shortcuts["enabled"] = true;
    // The shortcuts are added in the order of their rows, after the enabled member, for the same
    // reason of byte order.
    for (const auto& [command, label] : SettingsDialog::SHORTCUT_LABELS())
        shortcuts[text(remote_command_name(command))] = text(values.shortcuts.at(command));
    QVERIFY(one_by_one.set("general.global_shortcuts", shortcuts));

    QFile written(settings_file());
    QVERIFY(written.open(QIODevice::ReadOnly));
    QFile copy_file(copy);
    QVERIFY(copy_file.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // Bytes are compared and not parsed values, so a change in order, spacing or escapes is caught
    // too.
    QCOMPARE(bytes, copy_file.readAll());
    // Spot checks that the comparison is of something.
    QVERIFY(bytes.contains("\"later\""));
    // The profile was in neither starting file, so its presence shows that both sides really
    // stored the pedal.
    QVERIFY(bytes.contains("\"07b4:0111\""));
    QCOMPARE(file_json()["pedal"]["skip_ms"], Json(4000));
}

// The stored name is looked for in three places in turn: the trimmed product string, the name in
// the built-in table, and the key itself. The list on screen uses a general name instead of the
// last two, so the two texts can differ for one pedal.
void TestSettingsDialog::stored_names_data() {
    QTest::addColumn<std::uint16_t>("vid");
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<std::optional<QString>>("product");
    QTest::addColumn<QString>("name");
    QTest::newRow("product string")
        << OLYMPUS_VID << std::uint16_t(0x0111) << std::optional<QString>("  Pédalier RS28 ")
        << QStringLiteral("Pédalier RS28");
    QTest::newRow("built-in row") << OLYMPUS_VID << std::uint16_t(0x0112)
                                  << std::optional<QString>() << QStringLiteral("RS31H/N");
    // A blank string counts as none, so the search goes on to the built-in table.
    QTest::newRow("blank, built-in row")
        << OMDS_VID << std::uint16_t(0x0293) << std::optional<QString>(" ")
        << QStringLiteral("OM RS Series (0x33A2)");
    // With neither a string nor a built-in row the key serves as the name, so the record is never
    // nameless.
    QTest::newRow("neither") << OMDS_VID << std::uint16_t(0x0999) << std::optional<QString>()
                             << QStringLiteral("33a2:0999");
}

void TestSettingsDialog::stored_names() {
    QFETCH(std::uint16_t, vid);
    QFETCH(std::uint16_t, pid);
    QFETCH(std::optional<QString>, product);
    QFETCH(QString, name);
    fake::add_pedal(vid, pid, product);
    SettingsDialog dialog(*_settings);
    // Nothing is edited: OK alone is enough to store the profile of the selected pedal.
    press(dialog, QDialogButtonBox::Ok);
    const Json record = file_json()["pedal"]["saved_profiles"][device_key(vid, pid).toStdString()];
    QCOMPARE(QString::fromStdString(record["name"].get<std::string>()), name);
    QCOMPARE(record["vid"], Json(vid));
    QCOMPARE(record["pid"], Json(pid));
}

void TestSettingsDialog::cancel_changes_nothing() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27H/N"), 2);
    QVERIFY(_settings->set("general.author", "Alice"));
    QFile file(settings_file());
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The bytes of the file and the data in memory are both kept, since Cancel could leave one
    // alone and still change the other.
    const QByteArray before = file.readAll();
    file.close();
    const Json data_before = _settings->data();

    SettingsDialog dialog(*_settings);
    part<QCheckBox>(dialog, "pedal_enable")->setChecked(false);
    part<QSpinBox>(dialog, "skip_ms")->setValue(9000);
    part<QLineEdit>(dialog, "default_author")->setText(QStringLiteral("Bob"));
    part<QComboBox>(dialog, "theme")->setCurrentIndex(1);
    part<QCheckBox>(dialog, "auto_play")->setChecked(true);
    part<QDoubleSpinBox>(dialog, "backstep")->setValue(4.0);
    part<QCheckBox>(dialog, "backstep_grows")->setChecked(true);
    part<QComboBox>(dialog, "play_mode")->setCurrentIndex(1);
    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::Forward);
        QVERIFY(capture);
        // Byte 3 takes the value 9, which is 1001 in binary. Two bits are set, so the label below
        // reads as an exact value. The press comes on the second interface.
        press_when_listening(capture, paths[1], {0, 0, 0, 9}, 1);
        QVERIFY(ended(capture));
    }
    // Shows that the capture was taken, so that Cancel has an unsaved binding to throw away.
    QCOMPARE(binding_label(dialog, PedalAction::Forward)->text(),
             QStringLiteral("byte 3,  0x9  (valeur)"));

    QSignalSpy rejected(&dialog, &QDialog::rejected);
    press(dialog, QDialogButtonBox::Cancel);
    QCOMPARE(rejected.size(), 1);
    // Opening the file again looks it up by its path, so a file renamed over the old one would be
    // noticed.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(_settings->data(), data_before);
}

void TestSettingsDialog::refresh_with_the_pedal_unplugged() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    SettingsDialog dialog(*_settings);
    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::Play);
        QVERIFY(capture);
        // Byte 2 takes the value 30, 0x1e, which has several bits set and is learnt as an exact
        // value.
        press_when_listening(capture, paths[0], {0, 0, 30});
        QVERIFY(ended(capture));
    }
    const QStringList shown{B14, QStringLiteral("byte 2,  0x1e  (valeur)"), B18};
    QCOMPARE(binding_texts(dialog), shown);

    fake::unplug(paths[0], QStringLiteral("gone"));
    // The dialog learns of the unplugging through this button, the way the user would after
    // pulling the cable.
    part<QPushButton>(dialog, "refresh_pedals")->click();
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->count(), 1);
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->itemText(0),
             QStringLiteral("Aucun pédalier détecté"));
    QCOMPARE(part<QLineEdit>(dialog, "pedal_vid")->text(), QString());
    QCOMPARE(part<QLineEdit>(dialog, "pedal_pid")->text(), QString());
    QVERIFY(!selected_key(dialog));
    // The labels keep the last bindings although no pedal is selected, so they do not tell what OK
    // would store; selected_key does.
    QCOMPARE(binding_texts(dialog), shown);

    press(dialog, QDialogButtonBox::Ok);
    QVERIFY(dialog.saved_ok());
    const Json file = file_json();
    // With no pedal selected the capture has no key to be stored under and is lost, while the
    // other options are saved as usual.
    QCOMPARE(file["pedal"]["saved_profiles"], Json::object());
    QCOMPARE(file["general"]["theme"], Json("light"));
}

void TestSettingsDialog::capture_on_interface_1_serves_the_whole_pedal() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"), 2);
    SettingsDialog dialog(*_settings);

    // The real capture: the pedal is pressed once the reader of interface 1 has its baseline.
    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::Play);
        QVERIFY(capture);
        // 0x20 is a single bit, so it is learnt as a mask on byte 2, unlike the 30 used in the
        // test above.
        press_when_listening(capture, paths[1], {0, 0, 0x20}, 1);
        QVERIFY(ended(capture));
    }
    // Only the captured action changes. The other two keep the default bindings they had before.
    QCOMPARE(binding_texts(dialog),
             (QStringList{B14, QStringLiteral("byte 2,  0x20  (bitmask)"), B18}));
    // The interface belongs to the profile and not to one button: a single capture on interface 1
    // sets it for the three bindings together.
    QCOMPARE(hid_interface(dialog), std::optional<int>(1));
    // The capture has to release both interfaces when it ends, or the next reader could not be
    // told apart from a handle left open.
    QCOMPARE(fake::open_handles(), 0);

    press(dialog, QDialogButtonBox::Ok);
    const Json record = file_json()["pedal"]["saved_profiles"]["07b4:0111"];
    QCOMPARE(record["hid_interface"], Json(1));
    // The untouched defaults are stored together with the captured button, so the saved record is
    // complete and does not lean on the built-in ones later.
    QCOMPARE(record["buttons"],
             (Json{{"rewind", {1, 4}}, {"play", {2, 0x20}}, {"forward", {1, 8}}}));
}

void TestSettingsDialog::rejected_or_abandoned_captures_are_lost() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27H/N"));
    // The second pedal has a built-in profile other than the default, so moving between the two
    // changes what the labels show.
    fake::add_pedal(OLYMPUS_VID, 0x0218, QStringLiteral("RS28H"));
    SettingsDialog dialog(*_settings);
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->count(), 2);

    // Closed right after the capture, within the moment before it would be accepted.
    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::Rewind);
        QVERIFY(capture);
        press_when_listening(capture, paths[0], {0, 0x40});
        auto* close = capture->findChild<QPushButton*>(QStringLiteral("capture_cancel"));
        // The button's text changes once a press has been captured. Waiting for it makes sure that
        // the click falls after the capture and before its acceptance.
        QTRY_COMPARE(close->text(), QStringLiteral("Fermer"));
        close->click();
        QVERIFY(!capture->isVisible());
    }
    // The press was seen, but the dialog was closed and not accepted, so neither the binding nor
    // the interface is taken over.
    QCOMPARE(binding_texts(dialog), (QStringList{B14, B12, B18}));
    QVERIFY(!hid_interface(dialog));

    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::Rewind);
        QVERIFY(capture);
        press_when_listening(capture, paths[0], {0, 0x40});
        QVERIFY(ended(capture));
    }
    // The same press, left to be accepted, does change the label. Without this the loss checked
    // next would prove nothing.
    QCOMPARE(binding_texts(dialog).first(), QStringLiteral("byte 1,  0x40  (bitmask)"));

    // Another pedal, then back: the unsaved capture is gone.
    part<QComboBox>(dialog, "detected_pedals")->setCurrentIndex(1);
    QCOMPARE(selected_key(dialog), std::optional<QString>(QStringLiteral("07b4:0218")));
    QCOMPARE(binding_texts(dialog),
             (QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"), B12, B14}));
    part<QComboBox>(dialog, "detected_pedals")->setCurrentIndex(0);
    // Selecting a pedal loads its profile again from the store or the tables, and that replaces
    // whatever was captured and not saved.
    QCOMPARE(binding_texts(dialog), (QStringList{B14, B12, B18}));
    QVERIFY(!hid_interface(dialog));
}

void TestSettingsDialog::failed_saves_are_collected() {
    // The settings folder cannot be made: every store fails.
    QFile blocker(_home->filePath(QStringLiteral(".config")));
    // An empty file takes the place of the .config folder, so the settings folder below it cannot
    // be created.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));

    SettingsDialog dialog(*_settings);
    part<QComboBox>(dialog, "theme")->setCurrentIndex(1);
    press(dialog, QDialogButtonBox::Ok);
    // A failed save does not keep the dialog open: it is accepted all the same, and the caller
    // learns of the failure from saved_ok().
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.saved_ok());
    // The values stay in memory, as the store keeps them.
    QCOMPARE(_settings->get("general.theme", "light"), Json("dark"));
    QVERIFY(_settings->get("pedal.saved_profiles", Json::object()).contains("07b4:0111"));
}

void TestSettingsDialog::without_hid_support() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    // Cleared before the dialog is built, because the warning is added while its layout is made.
    HID_AVAILABLE = false;
    SettingsDialog dialog(*_settings);
    const QLabel* warning = dialog.findChild<QLabel*>(QStringLiteral("hid_warning"));
    QVERIFY(warning);
    // Only the beginning and the closing bracket are compared, and the reason between the brackets
    // is left free.
    QVERIFY(warning->text().startsWith(QStringLiteral("⚠️  Module 'hid' non installé (")));
    QVERIFY(warning->text().endsWith(QLatin1Char(')')));
    QCOMPARE(warning->styleSheet(), QStringLiteral("color:%1;").arg(COLORS.warning));
    // The pedal is plugged in, yet it is not listed, because without HID support the dialog has no
    // way to see it.
    QCOMPARE(part<QComboBox>(dialog, "detected_pedals")->itemText(0),
             QStringLiteral("Aucun pédalier détecté"));

    part<QSpinBox>(dialog, "skip_ms")->setValue(1000);
    part<QLineEdit>(dialog, "default_author")->setText(QStringLiteral("Zoé"));
    press(dialog, QDialogButtonBox::Ok);
    const Json file = file_json();
    // The missing support does not switch the pedal off in the settings; the stored choice stays
    // as the user left it.
    QCOMPARE(file["pedal"]["enabled"], Json(true));
    QCOMPARE(file["pedal"]["skip_ms"], Json(1000));
    QCOMPARE(file["general"]["author"], Json("Zoé"));
    QCOMPARE(file["pedal"]["saved_profiles"], Json::object());
}

void TestSettingsDialog::fourth_pedal_row_data() {
    QTest::addColumn<std::uint16_t>("vid");
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<QStringList>("labels");
    // These pedals report in byte 0, unlike the default binding, which uses byte 1.
    const QString b01 = QStringLiteral("byte 0,  0x1  (bitmask)");
    const QString b02 = QStringLiteral("byte 0,  0x2  (bitmask)");
    const QString b04 = QStringLiteral("byte 0,  0x4  (bitmask)");
    const QString b08 = QStringLiteral("byte 0,  0x8  (bitmask)");
    // A pedal without a fourth button shows the fourth row as unassigned; the row itself is there
    // for each model.
    QTest::newRow("three pedals of Olympus")
        << OLYMPUS_VID << std::uint16_t(0x0111) << QStringList{B14, B12, B18, NONE};
    QTest::newRow("VEC Infinity") << VEC_VID << VEC_INFINITY_PID
                                  << QStringList{b01, b02, b04, NONE};
    // Four consecutive bits of byte 0, and the fourth, 0x8, is the one bound to finishing and
    // going on.
    QTest::newRow("Philips ACC2310/ACC2320")
        << PHILIPS_VID << PHILIPS_ACC2310_PID << QStringList{b01, b02, b04, b08};
    QTest::newRow("Philips ACC2330")
        << PHILIPS_VID << PHILIPS_ACC2330_PID << QStringList{b01, b02, b04, b08};
}

void TestSettingsDialog::fourth_pedal_row() {
    QFETCH(std::uint16_t, vid);
    QFETCH(std::uint16_t, pid);
    QFETCH(QStringList, labels);
    fake::add_pedal(vid, pid, std::nullopt);
    SettingsDialog dialog(*_settings);
    QStringList shown;
    // The full list is walked here and not through binding_texts, which leaves the fourth action
    // out.
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS())
        shown << binding_label(dialog, action)->text();
    QCOMPARE(shown, labels);
    QCOMPARE(SettingsDialog::ACTION_LABELS().back().second, QStringLiteral("Terminer et suivante"));
}

void TestSettingsDialog::fourth_pedal_is_captured_and_saved() {
    const auto paths = fake::add_pedal(PHILIPS_VID, PHILIPS_ACC2330_PID, QStringLiteral("ACC2330"));
    SettingsDialog dialog(*_settings);
    // Learnt again on another bit, as a typist does for a pedal wired otherwise.
    {
        HidCaptureDialog* capture = open_capture(dialog, PedalAction::FinishNext);
        QVERIFY(capture);
        // The built-in bit for this action is 0x8, and the press sets 0x10 instead, so the label
        // can change only through the capture.
        press_when_listening(capture, paths[0], {0x10, 0, 0, 0});
        QVERIFY(ended(capture));
    }
    QCOMPARE(binding_label(dialog, PedalAction::FinishNext)->text(),
             QStringLiteral("byte 0,  0x10  (bitmask)"));
    press(dialog, QDialogButtonBox::Ok);
    const Json record = file_json()["pedal"]["saved_profiles"]["0911:091a"];
    QCOMPARE(record["name"], Json("ACC2330"));
    // The three other bindings come from the built-in profile and are stored beside the new one.
    // The fourth member appears because this action has a binding here.
    QCOMPARE(record["buttons"], (Json{{"rewind", {0, 1}},
                                      {"play", {0, 2}},
                                      {"forward", {0, 4}},
                                      {"finish_next", {0, 0x10}}}));
    // And the reader takes it back from the file.
    const auto profile = PedalProfile::from_saved_record(record);
    QVERIFY(profile);
    QCOMPARE(find_binding(profile->buttons, QStringLiteral("finish_next")), (BindingPair{0, 0x10}));
}

void TestSettingsDialog::global_shortcuts_tab() {
    SettingsDialog dialog(*_settings);
    QWidget* tab = part<QTabWidget>(dialog, "settings_tabs")->widget(2);
    QVERIFY(tab->isAncestorOf(part<QCheckBox>(dialog, "shortcuts_enable")));
    QCOMPARE(part<QCheckBox>(dialog, "shortcuts_enable")->text(),
             QStringLiteral("Activer les raccourcis globaux"));
    // Off by default, with the proposed keys shown.
    QVERIFY(!part<QCheckBox>(dialog, "shortcuts_enable")->isChecked());
    QStringList rows;
    QStringList keys;
    for (const auto& [command, text] : SettingsDialog::SHORTCUT_LABELS()) {
        // The edit sits inside a widget that fills the row, and the form's label belongs to that
        // widget, so the parent is asked for.
        rows << row_label(dialog, shortcut_edit(dialog, command)->parentWidget());
        keys << shortcut_edit(dialog, command)->keySequence().toString();
        // The dialog is not shown, so isVisible() would be false for each label. isHidden() tells
        // whether the label itself was hidden.
        QVERIFY(refusal_label(dialog, command)->isHidden());
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("Lecture / Pause :"), QStringLiteral("Reculer :"),
                                QStringLiteral("Avancer :"), QStringLiteral("Petit recul :"),
                                QStringLiteral("Horodatage :"),
                                QStringLiteral("Terminer et suivante :")}));
    // Three commands have a proposed key and three have none, in the order of the rows: F9 plays
    // or pauses, F7 goes back and F8 forward.
    QCOMPARE(keys, (QStringList{QStringLiteral("F9"), QStringLiteral("F7"), QStringLiteral("F8"),
                                QString(), QString(), QString()}));

    // The dialog does not find this out itself: it is told which service carries the shortcuts and
    // which commands were refused, with the reason for each.
    dialog.set_shortcut_state(
        QStringLiteral("KDE"),
        {{RemoteCommand::Back, QStringLiteral("F7 est déjà pris par un autre programme")}});
    QCOMPARE(part<QLabel>(dialog, "shortcut_backend")->text(),
             QStringLiteral("Raccourcis transmis par : KDE"));
    QVERIFY(!refusal_label(dialog, RemoteCommand::Back)->isHidden());
    QCOMPARE(refusal_label(dialog, RemoteCommand::Back)->text(),
             QStringLiteral("⚠️  Refusé : F7 est déjà pris par un autre programme"));
    // A refusal shows on its own row and leaves the others hidden.
    QVERIFY(refusal_label(dialog, RemoteCommand::PlayPause)->isHidden());
}

void TestSettingsDialog::global_shortcuts_saved() {
    // A member the dialog does not know, stored beside the shortcuts. OK must merge its own
    // members into the object and not replace it.
    QVERIFY(_settings->set("general.global_shortcuts", {{"later", 1}}));
    SettingsDialog dialog(*_settings);
    part<QCheckBox>(dialog, "shortcuts_enable")->setChecked(true);
    shortcut_edit(dialog, RemoteCommand::TimeStamp)
        ->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    // Cleared: no key at all, not the proposed one again.
    dialog.findChild<QPushButton*>(QStringLiteral("shortcut_clear_forward"))->click();
    press(dialog, QDialogButtonBox::Ok);
    const Json saved = file_json()["general"]["global_shortcuts"];
    // A command without a key is stored as an empty string and not left out. That is what tells a
    // cleared shortcut from one never stored, which would get its proposed key back.
    QCOMPARE(saved, (Json{{"later", 1},
                          {"enabled", true},
                          {"play_pause", "F9"},
                          {"back", "F7"},
                          {"forward", ""},
                          {"back_step", ""},
                          {"timestamp", "Ctrl+Alt+T"},
                          {"finish_next", ""}}));
    // A second store reads the file afresh, so the values checked next come from the disk and not
    // from the memory of the first.
    AppSettings reread(_settings->path());
    QVERIFY(reread.value(setting::GLOBAL_SHORTCUTS_ENABLED));
    QCOMPARE(reread.value(*setting::global_shortcut(RemoteCommand::Forward)), QString());
    QCOMPARE(reread.value(*setting::global_shortcut(RemoteCommand::TimeStamp)),
             QStringLiteral("Ctrl+Alt+T"));
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_app_settings_dialog.moc"
