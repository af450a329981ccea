#include "app/settings_dialog.h"
#include "appearance/palette.h"
#include "pedal/hid_capture_dialog.h"
#include "pedal/hid_device.h"
#include "pedal/hid_test_dialog.h"
#include "pedal/pedal_devices.h"
#include "settings/app_settings.h"
#include "support/fake_hidapi.h"
#include "support/when_modal.h"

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
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

using namespace orvalis;
namespace fake = orvalis::fake_hid;

Q_DECLARE_METATYPE(orvalis::Json)

namespace {

using orvalis::test::when_modal;

// Closes the next message box and keeps "title|text".
void answer_message_box(QString* seen) {
    when_modal<QMessageBox>([seen](QMessageBox* box) {
        *seen = box->windowTitle() + QLatin1Char('|') + box->text();
        box->done(QMessageBox::Ok);
    });
}

// The three actions every pedal has; the fourth pedal's row is checked on its own.
QStringList binding_texts(const SettingsDialog& dialog) {
    QStringList texts;
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS()) {
        if (action != QLatin1String("finish_next"))
            texts << dialog._binding_labels.at(action)->text();
    }
    return texts;
}

const QString NONE = QStringLiteral("Non configuré");
const QString B14 = QStringLiteral("byte 1,  0x4  (bitmask)");
const QString B12 = QStringLiteral("byte 1,  0x2  (bitmask)");
const QString B18 = QStringLiteral("byte 1,  0x8  (bitmask)");

} // namespace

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
    std::unique_ptr<QTemporaryDir> _home;
    std::unique_ptr<AppSettings> _settings;
    QString settings_file() const { return _settings->path(); }
    Json file_json() const;
};

void TestSettingsDialog::init() {
    fake::reset();
    QVERIFY(decide_hid_available());
    set_theme(QStringLiteral("light"));
    _home = std::make_unique<QTemporaryDir>();
    QVERIFY(_home->isValid());
    qputenv("HOME", _home->path().toUtf8());
    _settings = std::make_unique<AppSettings>();
    QVERIFY(_settings->path().startsWith(_home->path()));
}

void TestSettingsDialog::cleanup() {
    HID_AVAILABLE = true;
    _settings.reset();
    _home.reset();
}

void TestSettingsDialog::cleanupTestCase() {
    fake::reset();
}

Json TestSettingsDialog::file_json() const {
    QFile file(settings_file());
    if (!file.open(QIODevice::ReadOnly)) {
        return Json();
    }
    return Json::parse(file.readAll().toStdString());
}

void TestSettingsDialog::layout_and_defaults() {
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Paramètres – Orvalis"));
    QCOMPARE(dialog.minimumWidth(), 560);
    QCOMPARE(dialog._tabs->count(), 3);
    QCOMPARE(dialog._tabs->tabText(0), QStringLiteral("🦶  Pédalier"));
    QCOMPARE(dialog._tabs->tabText(1), QStringLiteral("⚙️  Général"));
    QCOMPARE(dialog._tabs->tabText(2), QStringLiteral("⌨️  Raccourcis globaux"));

    QVERIFY(dialog._pedal_enable->isChecked());
    QCOMPARE(dialog._pedal_enable->text(), QStringLiteral("Activer le support pédalier"));
    QCOMPARE(dialog._btn_refresh->text(), QStringLiteral("🔄"));
    QCOMPARE(dialog._btn_refresh->toolTip(),
             QStringLiteral("Actualiser la liste des pédaliers connectés"));
    QVERIFY(dialog._pedal_vid->isReadOnly());
    QCOMPARE(dialog._pedal_pid->styleSheet(), QStringLiteral("color: gray;"));
    QCOMPARE(dialog._skip_ms->minimum(), 500);
    QCOMPARE(dialog._skip_ms->maximum(), 30000);
    QCOMPARE(dialog._skip_ms->singleStep(), 500);
    QCOMPARE(dialog._skip_ms->suffix(), QStringLiteral(" ms"));
    QCOMPARE(dialog._skip_ms->value(), 3000);
    QCOMPARE(dialog._btn_test_hid->text(), QStringLiteral("🎛  Données HID brutes"));
    QVERIFY(dialog._hid_warning == nullptr);

    const auto* group = dialog.findChild<QGroupBox*>();
    QVERIFY(group);
    QCOMPARE(group->title(), QStringLiteral("Assignation des touches"));
    const auto* hint = group->findChild<QLabel*>();
    QCOMPARE(hint->text(), QStringLiteral("Sélectionnez un pédalier détecté puis cliquez "
                                          "«\u00A0Capturer\u00A0» et appuyez sur la pédale "
                                          "souhaitée."));
    QCOMPARE(hint->styleSheet(),
             QStringLiteral("color:%1;font-style:italic;").arg(COLORS.text_dim));
    QCOMPARE(dialog._binding_labels.size(), std::size_t(4));
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS()) {
        QCOMPARE(dialog._binding_labels.at(action)->styleSheet(),
                 QStringLiteral("font-family:monospace;"));
        QCOMPARE(dialog._capture_buttons.at(action)->text(), QStringLiteral("🎯  Capturer"));
        QCOMPARE(dialog._capture_buttons.at(action)->width(), 110);
    }

    QCOMPARE(dialog._default_author->text(), QString());
    QCOMPARE(dialog._theme->count(), 2);
    QCOMPARE(dialog._theme->itemText(1), QStringLiteral("Sombre"));
    QCOMPARE(dialog._theme->currentData().toString(), QStringLiteral("light"));
    QCOMPARE(dialog._auto_play->text(), QStringLiteral("Lecture auto à la sélection"));
    QVERIFY(!dialog._auto_play->isChecked());
    // Opening the dialog writes nothing.
    QVERIFY(!QFile::exists(settings_file()));
}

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
    QTest::newRow("beyond the range") << Json{{"pedal", {{"skip_ms", 100000}}}} << true << 30000
                                      << QString() << QStringLiteral("light") << false;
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
    for (const auto& [section, members] : stored.items()) {
        for (const auto& [name, value] : members.items()) {
            QVERIFY(_settings->set(section + "." + name, value));
        }
    }
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog._pedal_enable->isChecked(), enabled);
    QCOMPARE(dialog._skip_ms->value(), skip);
    QCOMPARE(dialog._default_author->text(), author);
    QCOMPARE(dialog._theme->currentData().toString(), theme);
    QCOMPARE(dialog._auto_play->isChecked(), auto_play);
}

void TestSettingsDialog::no_pedal_connected() {
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog._detected_combo->count(), 1);
    QCOMPARE(dialog._detected_combo->itemText(0), QStringLiteral("Aucun pédalier détecté"));
    QVERIFY(!dialog._current_key);
    QCOMPARE(dialog._pedal_vid->text(), QString());
    QCOMPARE(dialog._pedal_pid->text(), QString());
    QCOMPARE(binding_texts(dialog), (QStringList{NONE, NONE, NONE}));

    QString seen;
    answer_message_box(&seen);
    dialog._capture_buttons.at(QStringLiteral("play"))->click();
    QCOMPARE(seen, QStringLiteral("Erreur|Aucun pédalier sélectionné.\nBranchez le pédalier et "
                                  "cliquez 🔄."));

    seen.clear();
    answer_message_box(&seen);
    dialog._btn_test_hid->click();
    QCOMPARE(seen, QStringLiteral("Erreur|Aucun pédalier sélectionné."));
    QCOMPARE(binding_texts(dialog), (QStringList{NONE, NONE, NONE}));
}

void TestSettingsDialog::unreadable_ids_and_the_raw_monitor() {
    fake::add_pedal(OMDS_VID, 0x0293, QStringLiteral("RS"));
    SettingsDialog dialog(*_settings);

    QString title;
    when_modal<HidTestDialog>([&title](HidTestDialog* monitor) {
        title = monitor->windowTitle();
        monitor->reject();
    });
    dialog._btn_test_hid->click();
    QCOMPARE(title, QStringLiteral("Test HID brut — VID=0x33a2 PID=0x293"));
    QCOMPARE(fake::open_handles(), 0);

    dialog._pedal_vid->setText(QStringLiteral("0xZZ"));
    QString seen;
    answer_message_box(&seen);
    dialog._btn_test_hid->click();
    QCOMPARE(seen, QStringLiteral("Erreur|VID/PID invalides."));
    seen.clear();
    answer_message_box(&seen);
    dialog._capture_buttons.at(QStringLiteral("rewind"))->click();
    QCOMPARE(seen, QStringLiteral("Erreur|VID/PID invalides."));

    dialog._save();
    const Json record = file_json()["pedal"]["saved_profiles"]["33a2:0293"];
    QCOMPARE(record["vid"], Json(0));
    QCOMPARE(record["pid"], Json(0));
    QCOMPARE(record["name"], Json("RS"));
}

void TestSettingsDialog::pedal_names_in_the_list_data() {
    QTest::addColumn<std::uint16_t>("vid");
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<std::optional<QString>>("product");
    QTest::addColumn<QString>("item");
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
    QCOMPARE(dialog._detected_combo->count(), 1);
    QCOMPARE(dialog._detected_combo->itemText(0), item);
    QCOMPARE(dialog._detected_combo->itemData(0).toString(), device_key(vid, pid));
    QCOMPARE(dialog._current_key, std::optional<QString>(device_key(vid, pid)));
    QCOMPARE(dialog._pedal_vid->text(), QStringLiteral("0x%1").arg(vid, 4, 16, QLatin1Char('0')));
    QCOMPARE(dialog._pedal_pid->text(), QStringLiteral("0x%1").arg(pid, 4, 16, QLatin1Char('0')));
}

void TestSettingsDialog::bindings_of_the_selected_pedal_data() {
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<Json>("saved"); // the record under the pedal's key, or null for none
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<int>("iface"); // -1: none

    const Json good = {{"name", "RS28"},
                       {"vid", 1972},
                       {"pid", 273},
                       {"buttons", {{"play", {2, 30}}, {"rewind", {1, 1}}}},
                       {"hid_interface", 2}};
    QTest::newRow("saved profile") << std::uint16_t(0x0111) << good
                                   << QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"),
                                                  QStringLiteral("byte 2,  0x1e  (valeur)"), NONE}
                                   << 2;
    QTest::newRow("built-in profile")
        << std::uint16_t(0x0218) << Json()
        << QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"), B12, B14} << -1;
    QTest::newRow("default binding")
        << std::uint16_t(0x0999) << Json() << QStringList{B14, B12, B18} << -1;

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
        QVERIFY(_settings->set("pedal.saved_profiles",
                               {{device_key(OLYMPUS_VID, pid).toStdString(), saved}}));
    }
    SettingsDialog dialog(*_settings);
    QCOMPARE(binding_texts(dialog), labels);
    QCOMPARE(dialog._hid_interface.value_or(-1), iface);
}

void TestSettingsDialog::fmt_binding_data() {
    QTest::addColumn<std::optional<BindingPair>>("pair");
    QTest::addColumn<QString>("text");
    QTest::newRow("absent") << std::optional<BindingPair>() << NONE;
    QTest::newRow("value 0") << std::optional<BindingPair>(BindingPair{1, 0}) << NONE;
    QTest::newRow("bit") << std::optional<BindingPair>(BindingPair{1, 4}) << B14;
    QTest::newRow("exact") << std::optional<BindingPair>(BindingPair{2, 30})
                           << QStringLiteral("byte 2,  0x1e  (valeur)");
    QTest::newRow("top bit") << std::optional<BindingPair>(BindingPair{0, 128})
                             << QStringLiteral("byte 0,  0x80  (bitmask)");
}

void TestSettingsDialog::fmt_binding() {
    QFETCH(std::optional<BindingPair>, pair);
    QFETCH(QString, text);
    QCOMPARE(SettingsDialog::_fmt_binding(pair), text);
}

namespace {

QString row_label(const QDialog& dialog, QWidget* field) {
    for (auto* form : dialog.findChildren<QFormLayout*>()) {
        if (auto* label = qobject_cast<QLabel*>(form->labelForField(field)))
            return label->text();
    }
    return QStringLiteral("<none>");
}

} // namespace

// The back-step on resume in the General tab, the play pedal's mode in the Pedal tab.
void TestSettingsDialog::workflow_fields() {
    SettingsDialog dialog(*_settings);
    QCOMPARE(row_label(dialog, dialog._backstep), QStringLiteral("Recul à la reprise :"));
    QVERIFY(dialog._tabs->widget(1)->isAncestorOf(dialog._backstep));
    QCOMPARE(dialog._backstep->minimum(), 0.0);
    QCOMPARE(dialog._backstep->maximum(), 5.0);
    QCOMPARE(dialog._backstep->singleStep(), 0.25);
    QCOMPARE(dialog._backstep->value(), 0.0);
    QCOMPARE(dialog._backstep->text(), QStringLiteral("0,00 s"));
    dialog._backstep->stepBy(5);
    QCOMPARE(dialog._backstep->text(), QStringLiteral("1,25 s"));
    QVERIFY(dialog._tabs->widget(1)->isAncestorOf(dialog._backstep_grows));
    QCOMPARE(dialog._backstep_grows->text(), QStringLiteral("Plus long après une longue pause"));
    QVERIFY(!dialog._backstep_grows->isChecked());

    QCOMPARE(row_label(dialog, dialog._play_mode), QStringLiteral("Pédale lecture :"));
    QVERIFY(dialog._tabs->widget(0)->isAncestorOf(dialog._play_mode));
    QCOMPARE(dialog._play_mode->count(), 2);
    QCOMPARE(dialog._play_mode->itemText(0), QStringLiteral("Appuyer pour lire / mettre en pause"));
    QCOMPARE(dialog._play_mode->itemText(1), QStringLiteral("Maintenir pour lire"));
    QCOMPARE(dialog._play_mode->currentIndex(), 0);
    QVERIFY(!QFile::exists(settings_file()));
}

void TestSettingsDialog::workflow_values_read_back_data() {
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<bool>("grows");
    QTest::addColumn<int>("mode");
    QTest::newRow("written before these settings")
        << QByteArray(R"({"pedal": {"enabled": true, "skip_ms": 3000},
                          "general": {"author": "", "auto_play": false, "theme": "light"}})")
        << 0.0 << false << 0;
    QTest::newRow("stored") << QByteArray(R"({"pedal": {"play_mode": "hold"},
                          "general": {"backstep_ms": 1750, "backstep_grows": true}})")
                            << 1.75 << true << 1;
    QTest::newRow("beyond the range")
        << QByteArray(R"({"general": {"backstep_ms": 9000}})") << 5.0 << false << 0;
    QTest::newRow("wrong kinds") << QByteArray(R"({"pedal": {"play_mode": "HOLD"},
                          "general": {"backstep_ms": "1s", "backstep_grows": 1}})")
                                 << 0.0 << false << 0;
}

void TestSettingsDialog::workflow_values_read_back() {
    QFETCH(QByteArray, file);
    QFETCH(double, seconds);
    QFETCH(bool, grows);
    QFETCH(int, mode);
    QDir().mkpath(QFileInfo(settings_file()).absolutePath());
    QFile out(settings_file());
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(file);
    out.close();
    _settings = std::make_unique<AppSettings>();
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog._backstep->value(), seconds);
    QCOMPARE(dialog._backstep_grows->isChecked(), grows);
    QCOMPARE(dialog._play_mode->currentIndex(), mode);
}

void TestSettingsDialog::ok_stores_every_option() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    const Json other = {{"name", "RS27H/N"},
                        {"vid", 1972},
                        {"pid", 272},
                        {"buttons", {{"rewind", {1, 4}}}},
                        {"hid_interface", nullptr}};
    QVERIFY(_settings->set("pedal.saved_profiles", {{"07b4:0110", other}}));

    SettingsDialog dialog(*_settings);
    dialog._pedal_enable->setChecked(false);
    dialog._skip_ms->setValue(4500);
    dialog._default_author->setText(QStringLiteral("Renée Dupré"));
    dialog._theme->setCurrentIndex(1);
    dialog._auto_play->setChecked(true);
    dialog._backstep->setValue(2.25);
    dialog._backstep_grows->setChecked(true);
    dialog._play_mode->setCurrentIndex(1);
    QSignalSpy accepted(&dialog, &QDialog::accepted);
    dialog._button_box->button(QDialogButtonBox::Ok)->click();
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
    QCOMPARE(QString::fromStdString(record.dump()),
             QStringLiteral(R"({"name":"RS28H/N","vid":1972,"pid":273,)"
                            R"("buttons":{"rewind":[1,4],"play":[1,2],"forward":[1,8]},)"
                            R"("hid_interface":null})"));
}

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
    QTest::newRow("blank, built-in row")
        << OMDS_VID << std::uint16_t(0x0293) << std::optional<QString>(" ")
        << QStringLiteral("OM RS Series (0x33A2)");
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
    dialog._save();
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
    const QByteArray before = file.readAll();
    file.close();
    const Json data_before = _settings->data();

    SettingsDialog dialog(*_settings);
    dialog._pedal_enable->setChecked(false);
    dialog._skip_ms->setValue(9000);
    dialog._default_author->setText(QStringLiteral("Bob"));
    dialog._theme->setCurrentIndex(1);
    dialog._auto_play->setChecked(true);
    dialog._backstep->setValue(4.0);
    dialog._backstep_grows->setChecked(true);
    dialog._play_mode->setCurrentIndex(1);
    when_modal<HidCaptureDialog>([](HidCaptureDialog* capture) { capture->_on_captured(3, 9, 1); });
    dialog._capture(QStringLiteral("forward"),
                    dialog._binding_labels.at(QStringLiteral("forward")));
    QCOMPARE(dialog._binding_labels.at(QStringLiteral("forward"))->text(),
             QStringLiteral("byte 3,  0x9  (valeur)"));

    QSignalSpy rejected(&dialog, &QDialog::rejected);
    dialog._button_box->button(QDialogButtonBox::Cancel)->click();
    QCOMPARE(rejected.size(), 1);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(_settings->data(), data_before);
}

void TestSettingsDialog::refresh_with_the_pedal_unplugged() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    SettingsDialog dialog(*_settings);
    when_modal<HidCaptureDialog>(
        [](HidCaptureDialog* capture) { capture->_on_captured(2, 30, 0); });
    dialog._capture(QStringLiteral("play"), dialog._binding_labels.at(QStringLiteral("play")));
    const QStringList shown{B14, QStringLiteral("byte 2,  0x1e  (valeur)"), B18};
    QCOMPARE(binding_texts(dialog), shown);

    fake::unplug(paths[0], QStringLiteral("gone"));
    dialog._btn_refresh->click();
    QCOMPARE(dialog._detected_combo->count(), 1);
    QCOMPARE(dialog._detected_combo->itemText(0), QStringLiteral("Aucun pédalier détecté"));
    QCOMPARE(dialog._pedal_vid->text(), QString());
    QCOMPARE(dialog._pedal_pid->text(), QString());
    QVERIFY(!dialog._current_key);
    QCOMPARE(binding_texts(dialog), shown);

    dialog._save();
    QVERIFY(dialog.saved_ok());
    const Json file = file_json();
    QCOMPARE(file["pedal"]["saved_profiles"], Json::object());
    QCOMPARE(file["general"]["theme"], Json("light"));
}

void TestSettingsDialog::capture_on_interface_1_serves_the_whole_pedal() {
    const auto paths = fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"), 2);
    SettingsDialog dialog(*_settings);

    // The real capture: the pedal is pressed once the reader of interface 1 has its baseline.
    when_modal<HidCaptureDialog>([&paths](HidCaptureDialog* capture) {
        QVERIFY(capture->_worker);
        QObject::connect(capture->_worker, &HidCaptureWorker::detecting, capture,
                         [&paths](int interface) {
                             if (interface == 1) {
                                 fake::queue_report(paths[1], {0, 0, 0x20});
                             }
                         });
    });
    dialog._capture_buttons.at(QStringLiteral("play"))->click();
    QCOMPARE(binding_texts(dialog),
             (QStringList{B14, QStringLiteral("byte 2,  0x20  (bitmask)"), B18}));
    QCOMPARE(dialog._hid_interface, std::optional<int>(1));
    QCOMPARE(fake::open_handles(), 0);

    dialog._save();
    const Json record = file_json()["pedal"]["saved_profiles"]["07b4:0111"];
    QCOMPARE(record["hid_interface"], Json(1));
    QCOMPARE(record["buttons"],
             (Json{{"rewind", {1, 4}}, {"play", {2, 0x20}}, {"forward", {1, 8}}}));
}

void TestSettingsDialog::rejected_or_abandoned_captures_are_lost() {
    fake::add_pedal(OLYMPUS_VID, 0x0110, QStringLiteral("RS27H/N"));
    fake::add_pedal(OLYMPUS_VID, 0x0218, QStringLiteral("RS28H"));
    SettingsDialog dialog(*_settings);
    QCOMPARE(dialog._detected_combo->count(), 2);

    // Closed right after the capture, within the moment before it would be accepted.
    when_modal<HidCaptureDialog>([](HidCaptureDialog* capture) {
        capture->_on_captured(1, 0x40, 1);
        capture->_btn_cancel->click();
    });
    dialog._capture(QStringLiteral("rewind"), dialog._binding_labels.at(QStringLiteral("rewind")));
    QCOMPARE(binding_texts(dialog), (QStringList{B14, B12, B18}));
    QVERIFY(!dialog._hid_interface);

    when_modal<HidCaptureDialog>(
        [](HidCaptureDialog* capture) { capture->_on_captured(1, 0x40, 1); });
    dialog._capture(QStringLiteral("rewind"), dialog._binding_labels.at(QStringLiteral("rewind")));
    QCOMPARE(binding_texts(dialog).first(), QStringLiteral("byte 1,  0x40  (bitmask)"));

    // Another pedal, then back: the unsaved capture is gone.
    dialog._detected_combo->setCurrentIndex(1);
    QCOMPARE(dialog._current_key, std::optional<QString>(QStringLiteral("07b4:0218")));
    QCOMPARE(binding_texts(dialog),
             (QStringList{QStringLiteral("byte 1,  0x1  (bitmask)"), B12, B14}));
    dialog._detected_combo->setCurrentIndex(0);
    QCOMPARE(binding_texts(dialog), (QStringList{B14, B12, B18}));
    QVERIFY(!dialog._hid_interface);
}

void TestSettingsDialog::failed_saves_are_collected() {
    // The settings folder cannot be made: every store fails.
    QFile blocker(_home->filePath(QStringLiteral(".config")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));

    SettingsDialog dialog(*_settings);
    dialog._theme->setCurrentIndex(1);
    dialog._save();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!dialog.saved_ok());
    // The values stay in memory, as the store keeps them.
    QCOMPARE(_settings->get("general.theme", "light"), Json("dark"));
    QVERIFY(_settings->get("pedal.saved_profiles", Json::object()).contains("07b4:0111"));
}

void TestSettingsDialog::without_hid_support() {
    fake::add_pedal(OLYMPUS_VID, 0x0111, QStringLiteral("RS28H/N"));
    HID_AVAILABLE = false;
    SettingsDialog dialog(*_settings);
    QVERIFY(dialog._hid_warning);
    QVERIFY(dialog._hid_warning->text().startsWith(
        QStringLiteral("⚠️  Module 'hid' non installé (")));
    QVERIFY(dialog._hid_warning->text().endsWith(QLatin1Char(')')));
    QCOMPARE(dialog._hid_warning->styleSheet(), QStringLiteral("color:%1;").arg(COLORS.warning));
    QCOMPARE(dialog._detected_combo->itemText(0), QStringLiteral("Aucun pédalier détecté"));

    dialog._skip_ms->setValue(1000);
    dialog._default_author->setText(QStringLiteral("Zoé"));
    dialog._save();
    const Json file = file_json();
    QCOMPARE(file["pedal"]["enabled"], Json(true));
    QCOMPARE(file["pedal"]["skip_ms"], Json(1000));
    QCOMPARE(file["general"]["author"], Json("Zoé"));
    QCOMPARE(file["pedal"]["saved_profiles"], Json::object());
}

void TestSettingsDialog::fourth_pedal_row_data() {
    QTest::addColumn<std::uint16_t>("vid");
    QTest::addColumn<std::uint16_t>("pid");
    QTest::addColumn<QStringList>("labels");
    const QString b01 = QStringLiteral("byte 0,  0x1  (bitmask)");
    const QString b02 = QStringLiteral("byte 0,  0x2  (bitmask)");
    const QString b04 = QStringLiteral("byte 0,  0x4  (bitmask)");
    const QString b08 = QStringLiteral("byte 0,  0x8  (bitmask)");
    QTest::newRow("three pedals of Olympus")
        << OLYMPUS_VID << std::uint16_t(0x0111) << QStringList{B14, B12, B18, NONE};
    QTest::newRow("VEC Infinity") << VEC_VID << VEC_INFINITY_PID
                                  << QStringList{b01, b02, b04, NONE};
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
    for (const auto& [action, label] : SettingsDialog::ACTION_LABELS())
        shown << dialog._binding_labels.at(action)->text();
    QCOMPARE(shown, labels);
    QCOMPARE(SettingsDialog::ACTION_LABELS().back().second, QStringLiteral("Terminer et suivante"));
}

void TestSettingsDialog::fourth_pedal_is_captured_and_saved() {
    const auto paths = fake::add_pedal(PHILIPS_VID, PHILIPS_ACC2330_PID, QStringLiteral("ACC2330"));
    SettingsDialog dialog(*_settings);
    // Learnt again on another bit, as a typist does for a pedal wired otherwise.
    when_modal<HidCaptureDialog>([&paths](HidCaptureDialog* capture) {
        QObject::connect(capture->_worker, &HidCaptureWorker::detecting, capture, [&paths](int) {
            fake::queue_report(paths[0], {0x10, 0, 0, 0});
        });
    });
    dialog._capture_buttons.at(QStringLiteral("finish_next"))->click();
    QCOMPARE(dialog._binding_labels.at(QStringLiteral("finish_next"))->text(),
             QStringLiteral("byte 0,  0x10  (bitmask)"));
    dialog._save();
    const Json record = file_json()["pedal"]["saved_profiles"]["0911:091a"];
    QCOMPARE(record["name"], Json("ACC2330"));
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
    QWidget* tab = dialog._tabs->widget(2);
    QVERIFY(tab->isAncestorOf(dialog._shortcuts_enable));
    QCOMPARE(dialog._shortcuts_enable->text(), QStringLiteral("Activer les raccourcis globaux"));
    // Off by default, with the proposed keys shown.
    QVERIFY(!dialog._shortcuts_enable->isChecked());
    QStringList rows;
    QStringList keys;
    for (const auto& [command, text] : SettingsDialog::SHORTCUT_LABELS()) {
        rows << row_label(dialog, dialog._shortcut_edits.at(command)->parentWidget());
        keys << dialog._shortcut_edits.at(command)->keySequence().toString();
        QVERIFY(dialog._shortcut_refusals.at(command)->isHidden());
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("Lecture / Pause :"), QStringLiteral("Reculer :"),
                                QStringLiteral("Avancer :"), QStringLiteral("Petit recul :"),
                                QStringLiteral("Horodatage :"),
                                QStringLiteral("Terminer et suivante :")}));
    QCOMPARE(keys, (QStringList{QStringLiteral("F9"), QStringLiteral("F7"), QStringLiteral("F8"),
                                QString(), QString(), QString()}));

    dialog.set_shortcut_state(
        QStringLiteral("KDE"),
        {{RemoteCommand::Back, QStringLiteral("F7 est déjà pris par un autre programme")}});
    QCOMPARE(dialog._shortcut_backend->text(), QStringLiteral("Raccourcis transmis par : KDE"));
    QVERIFY(!dialog._shortcut_refusals.at(RemoteCommand::Back)->isHidden());
    QCOMPARE(dialog._shortcut_refusals.at(RemoteCommand::Back)->text(),
             QStringLiteral("⚠️  Refusé : F7 est déjà pris par un autre programme"));
    QVERIFY(dialog._shortcut_refusals.at(RemoteCommand::PlayPause)->isHidden());
}

void TestSettingsDialog::global_shortcuts_saved() {
    QVERIFY(_settings->set("general.global_shortcuts", {{"later", 1}}));
    SettingsDialog dialog(*_settings);
    dialog._shortcuts_enable->setChecked(true);
    dialog._shortcut_edits.at(RemoteCommand::TimeStamp)
        ->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+T")));
    // Cleared: no key at all, not the proposed one again.
    dialog.findChild<QPushButton*>(QStringLiteral("shortcut_clear_forward"))->click();
    dialog._save();
    const Json saved = file_json()["general"]["global_shortcuts"];
    QCOMPARE(saved, (Json{{"later", 1},
                          {"enabled", true},
                          {"play_pause", "F9"},
                          {"back", "F7"},
                          {"forward", ""},
                          {"back_step", ""},
                          {"timestamp", "Ctrl+Alt+T"},
                          {"finish_next", ""}}));
    AppSettings reread(_settings->path());
    QVERIFY(reread.global_shortcuts_enabled());
    QCOMPARE(reread.global_shortcut(RemoteCommand::Forward), QString());
    QCOMPARE(reread.global_shortcut(RemoteCommand::TimeStamp), QStringLiteral("Ctrl+Alt+T"));
}

QTEST_MAIN(TestSettingsDialog)
#include "tst_app_settings_dialog.moc"
