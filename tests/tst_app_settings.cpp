// The settings dialog as the main window runs it: the pedal reader stopped while it is
// open and started again after, the theme re-applied only when it changed, the skip delay
// given to the player, a failed save told once.
#include "app/main_window.h"
#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "appearance/style_sheet.h"
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_controller.h"
#include "pedal/core/pedal_devices.h"
#include "playback/ui/player_panel.h"
#include "support/fake_hidapi.h"
#include "support/opened_dialog.h"
#include "support/queued_events.h"
#include "support/scripted_prompter.h"
#include "support/widget_look.h"
#include "support/window_parts.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

namespace {

// A part of the dialog by its object name; the test stops when it is missing.
template <typename T> T* part(const QObject* dialog, const QString& name) {
    // The type counts as much as the name, so a widget of the right name but another class is
    // taken as missing. A helper that returns a value cannot use QVERIFY, which leaves by a plain
    // return; qFatal ends the program instead of handing back null.
    T* found = dialog->findChild<T*>(name);
    if (!found)
        qFatal("no %s in the dialog", qPrintable(name));
    return found;
}

// The click goes through the button box, so the dialog's own accept or reject path runs. The box
// must hold the asked button, since button() gives null otherwise.
void press(SettingsDialog* dialog, QDialogButtonBox::StandardButton button) {
    part<QDialogButtonBox>(dialog, QStringLiteral("settings_buttons"))->button(button)->click();
}

// An unknown name gives the palette of the first theme instead of failing, so a misspelt name
// shows up only as a wrong comparison. The reference points into the list from THEMES(), which
// must outlive the call.
const Palette& palette_of(const QString& name) {
    for (const Theme& theme : THEMES()) {
        if (theme.name == name)
            return theme.colors;
    }
    return THEMES().front().colors;
}

const QString OPENED = QStringLiteral("Paramètres ouverts…");

// The settings dialog the window opens without blocking; null when none is open.
SettingsDialog* open_settings(MainWindow& window) {
    test::trigger(window, "settings");
    return test::opened_dialog<SettingsDialog>(QStringLiteral("settings_dialog"));
}

} // namespace

// Each test, and each row of a data test, gets a window built on an empty home folder with one
// fake pedal plugged in. The theme and the application style sheet belong to the whole process, so
// both init and cleanup set them to light.
class TestAppSettings : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void reader_stopped_while_open_and_started_after();
    void ok_with_another_theme_restyles_the_window();
    void theme_reapplied_only_when_it_changed_data();
    void theme_reapplied_only_when_it_changed();
    void skip_delay_reaches_the_player();
    void disabled_pedal_stays_stopped();
    void damaged_saved_profile_is_passed_over();
    void failed_save_is_told_once();

private:
    // The window's settings store, as its pedal controller reads it.
    AppSettings& settings() const;

    std::unique_ptr<QTemporaryDir> _home;
    // The window keeps a pointer to this prompter. Members are destroyed in reverse order, so the
    // prompter has to stay declared before the window.
    test::ScriptedPrompter _prompter;
    std::unique_ptr<MainWindow> _window;
    std::vector<QByteArray> _paths;
};

void TestAppSettings::init() {
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    // HOME has to change before the window is built, so that its settings land in the temporary
    // folder and start out empty.
    qputenv("HOME", _home->path().toUtf8());
    fake::reset();
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
    _paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"), 2);
    _window = std::make_unique<MainWindow>(&_prompter);
    // The reader exists as soon as the window is built, but its connected state reaches the label
    // later through the event loop, hence the waiting comparison that follows.
    QVERIFY(test::pedal_controller(*_window)->reader());
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(),
                 QStringLiteral("🦶 Pédalier connecté"));
}

void TestAppSettings::cleanup() {
    // QtTest runs cleanup even after init has failed, when there may be no window yet. The reader
    // is stopped while its controller still exists, and only then is the window destroyed.
    if (_window)
        test::pedal_controller(*_window)->stop(2000);
    _window.reset();
    set_theme(QStringLiteral("light"));
    qApp->setStyleSheet(APPLICATION_STYLESHEET);
    _home.reset();
}

void TestAppSettings::reader_stopped_while_open_and_started_after() {
    // Opening the dialog may delete the reader. The QPointer then turns null instead of dangling,
    // and the check below accepts both a deleted reader and a finished one.
    QPointer<FootPedalWorker> before = test::pedal_controller(*_window)->reader();
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        // Nobody but the dialog reads the pedal now.
        QVERIFY(before.isNull() || before->isFinished());
        QCOMPARE(fake::open_handles(), 0);
        QCOMPARE(test::status_pedal_label(*_window)->text(), QStringLiteral("🦶 ") + OPENED);
        QCOMPARE(test::text_colour(test::status_pedal_label(*_window)), COLORS.text_dim);
        QCOMPARE(test::toolbar_pedal_label(*_window)->text(), QStringLiteral("🦶 ") + OPENED);
        QCOMPARE(dialog->parentWidget(), _window.get());
        // Shown over the window, which waits for it without a loop of its own.
        QCOMPARE(dialog->windowModality(), Qt::WindowModal);
        QVERIFY(dialog->values().pedal);
        // The key is the vendor and product ids as four hexadecimal digits each: 0x07b4 and the
        // 0x0111 plugged in by init.
        QCOMPARE(dialog->values().pedal->key, QStringLiteral("07b4:0111"));
        // The command again, while it is open, brings the same one forward.
        test::trigger(*_window, "settings");
        QCOMPARE(_window->findChildren<SettingsDialog*>().size(), 1);
        press(dialog, QDialogButtonBox::Cancel);
    }

    // Cancelled or not, a new reader takes over.
    QVERIFY(test::pedal_controller(*_window)->reader());
    // If the old reader was deleted, before.data() is null and this repeats the check above; if it
    // still lives, this proves that another object took its place.
    QVERIFY(test::pedal_controller(*_window)->reader() != before.data());
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(),
                 QStringLiteral("🦶 Pédalier connecté"));
    QCOMPARE(fake::open_handles(), 1);
}

AppSettings& TestAppSettings::settings() const {
    // The reference belongs to the controller of the current window, so it must not be kept past
    // cleanup.
    return test::pedal_controller(*_window)->settings();
}

void TestAppSettings::ok_with_another_theme_restyles_the_window() {
    const QString light_sheet = qApp->styleSheet();
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        // The theme is picked by its stored data and not by its position or its French text, so
        // reordering or rewording the list leaves the test valid.
        part<QComboBox>(dialog, "theme")
            ->setCurrentIndex(part<QComboBox>(dialog, "theme")->findData(QStringLiteral("dark")));
        press(dialog, QDialogButtonBox::Ok);
    }

    QCOMPARE(COLORS, palette_of(QStringLiteral("dark")));
    QCOMPARE(qApp->styleSheet(), APPLICATION_STYLESHEET);
    // Only the beginning is compared, which leaves room for rules that the application sheet adds
    // after the part built from the palette.
    QVERIFY(qApp->styleSheet().startsWith(_build_stylesheet(palette_of(QStringLiteral("dark")))));
    QVERIFY(qApp->styleSheet() != light_sheet);
    // COLORS already holds the dark palette here, so the labels must have been restyled too and
    // not keep the colour they were built with.
    QCOMPARE(test::text_colour(test::folder_label(*_window)), COLORS.text_dim);
    QCOMPARE(test::text_colour(test::files_label(*_window)), COLORS.text_dim);
    // The fallback differs from the expected value, so a theme that was not stored fails the
    // comparison.
    QCOMPARE(settings().get("general.theme", "light"), Json("dark"));
}

// Each row gives one reason to leave the style alone: a new choice that is cancelled, and a
// confirmed choice equal to the theme in use.
void TestAppSettings::theme_reapplied_only_when_it_changed_data() {
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<bool>("ok");
    QTest::newRow("another theme, cancelled") << QStringLiteral("dark") << false;
    QTest::newRow("same theme, confirmed") << QStringLiteral("light") << true;
}

void TestAppSettings::theme_reapplied_only_when_it_changed() {
    QFETCH(QString, chosen);
    QFETCH(bool, ok);
    // A marker that only a re-application of the theme would replace.
    const QString marker = STYLESHEET + QStringLiteral("\n/* marker */");
    qApp->setStyleSheet(marker);
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        part<QComboBox>(dialog, "theme")
            ->setCurrentIndex(part<QComboBox>(dialog, "theme")->findData(chosen));
        press(dialog, ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    }
    QCOMPARE(qApp->styleSheet(), marker);
    QCOMPARE(COLORS, palette_of(QStringLiteral("light")));
    // The home starts without a settings file. OK writes one even though the theme is unchanged,
    // and Cancel leaves none, so the file's existence must equal ok.
    QCOMPARE(QFile::exists(settings().path()), ok);
}

void TestAppSettings::skip_delay_reaches_the_player() {
    QCOMPARE(test::player_controller(*_window)->skip_ms(), SKIP_MS);
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        part<QSpinBox>(dialog, "skip_ms")->setValue(5000);
        press(dialog, QDialogButtonBox::Ok);
    }
    QCOMPARE(test::player_controller(*_window)->skip_ms(), 5000);

    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        part<QSpinBox>(dialog, "skip_ms")->setValue(1000);
        press(dialog, QDialogButtonBox::Cancel);
    }
    // The cancelled 1000 must not reach the player, which keeps the 5000 of the first round.
    QCOMPARE(test::player_controller(*_window)->skip_ms(), 5000);
}

void TestAppSettings::disabled_pedal_stays_stopped() {
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        part<QCheckBox>(dialog, "pedal_enable")->setChecked(false);
        press(dialog, QDialogButtonBox::Ok);
    }
    QVERIFY(!test::pedal_controller(*_window)->reader());
    // A restart could be waiting in the event queue, so the reader's absence is checked again once
    // the queue is delivered.
    QVERIFY(test::deliver_queued_events());
    QVERIFY(!test::pedal_controller(*_window)->reader());
    // With no new reader to report a state, the label keeps the text it took when the dialog
    // opened.
    QCOMPARE(test::status_pedal_label(*_window)->text(), QStringLiteral("🦶 ") + OPENED);
    QCOMPARE(fake::open_handles(), 0);
}

void TestAppSettings::damaged_saved_profile_is_passed_over() {
    // The ids are right (1972 is 0x07b4, 273 is 0x0111), so the string in place of the button map
    // is what makes this record unusable.
    QVERIFY(settings().set(
        "pedal.saved_profiles",
        {{"07b4:0111", {{"name", "RS28"}, {"vid", 1972}, {"pid", 273}, {"buttons", "none"}}}}));
    QStringList shown;
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        for (const auto& [action, label] : SettingsDialog::ACTION_LABELS())
            shown << part<QLabel>(dialog, QStringLiteral("binding_") + pedal_action_name(action))
                         ->text();
        press(dialog, QDialogButtonBox::Ok);
    }
    // No fourth pedal on this model.
    QCOMPARE(shown, (QStringList{QStringLiteral("byte 1,  0x4  (bitmask)"),
                                 QStringLiteral("byte 1,  0x2  (bitmask)"),
                                 QStringLiteral("byte 1,  0x8  (bitmask)"),
                                 QStringLiteral("Non configuré")}));
    // OK replaced the damaged record with the bindings shown.
    const Json record = settings().get("pedal.saved_profiles", Json())["07b4:0111"];
    // The unassigned fourth action gets no member in the record.
    QCOMPARE(record["buttons"], (Json{{"rewind", {1, 4}}, {"play", {1, 2}}, {"forward", {1, 8}}}));
    QVERIFY(test::pedal_controller(*_window)->reader());
    QTRY_COMPARE(test::status_pedal_label(*_window)->text(),
                 QStringLiteral("🦶 Pédalier connecté"));
}

void TestAppSettings::failed_save_is_told_once() {
    // The settings folder cannot be made, so each of the dialog's six stores fails.
    QVERIFY(QDir().mkpath(_home->filePath(QStringLiteral(".config"))));
    QVERIFY(!QFile::exists(settings().path()));
    // A plain file takes the name of the settings folder, so creating that folder fails while
    // .config itself exists.
    QFile blocker(_home->filePath(QStringLiteral(".config/Orvalis")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    // Boxes recorded before this point are dropped, so the count below covers this dialog alone.
    _prompter.boxes.clear();
    {
        SettingsDialog* dialog = open_settings(*_window);
        QVERIFY(dialog);
        part<QComboBox>(dialog, "theme")->setCurrentIndex(1);
        press(dialog, QDialogButtonBox::Ok);
    }
    QCOMPARE(_prompter.boxes.size(), 1);
    QCOMPARE(_prompter.boxes[0].title, QStringLiteral("Erreur"));
    // The choice holds for this run all the same.
    QCOMPARE(COLORS, palette_of(QStringLiteral("dark")));
}

QTEST_MAIN(TestAppSettings)
#include "tst_app_settings.moc"
