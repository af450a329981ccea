/*
 * Builds the settings dialog from one snapshot of the stored settings, spread over a pedal, a
 * general and a shortcuts tab, and writes them back on OK. The widgets hold most edits until
 * `values()` reads them; the pedal's key, bindings and interface live in members instead.
 * Refreshing the device list selects a pedal, the selection loads its bindings, and a capture
 * replaces one of them, all in memory. The tabs must be built before the first refresh, which
 * fills widgets and label maps they create.
 */
#include "app/settings_dialog.h"

#include "app/dialog_prompter.h"
#include "appearance/fitting_scroll_area.h"
#include "appearance/palette.h"
#include "appearance/screen_fit.h"
#include "pedal/core/foot_pedal_worker.h"
#include "pedal/core/pedal_devices.h"
#include "pedal/ui/hid_capture_dialog.h"
#include "pedal/ui/hid_test_dialog.h"
#include "playback/ui/output_devices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace orvalis {

namespace {

// Pads to four lowercase hexadecimal digits: 0x5F3 gives "0x05f3". `parse_hex_id` reads this form
// back.
QString four_digit_id(std::uint16_t id) {
    return QStringLiteral("0x%1").arg(id, 4, 16, QLatin1Char('0'));
}

// Accepts hexadecimal digits with or without the 0x prefix and with blanks around them: " 0x5F3 "
// gives 1523. An empty field, or a prefix with nothing after it, gives no id.
std::optional<std::uint16_t> parse_hex_id(const QString& field) {
    QString text = field.trimmed();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        text = text.mid(2);
    }
    if (text.isEmpty()) {
        return std::nullopt;
    }
    bool ok = false;
    const uint value = text.toUInt(&ok, 16);
    // `ok` catches text that is not a number or overflows a uint; the second test keeps the cast
    // below from cutting a larger value, as 0x10000 would otherwise become 0.
    if (!ok || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

// A missing product string and a blank one both come out empty, so callers need only one
// `isEmpty()` test before they use a fallback name.
QString device_name(const DeviceInfo& device) {
    return device.product_string ? device.product_string->trimmed() : QString();
}

} // namespace

// The order of this list is the order of the rows in the pedal tab. It is built once, on the first
// call, and takes its words from the capture dialog so that both dialogs name a pedal alike.
const std::vector<std::pair<PedalAction, QString>>& SettingsDialog::ACTION_LABELS() {
    static const std::vector<std::pair<PedalAction, QString>> labels = [] {
        std::vector<std::pair<PedalAction, QString>> list;
        for (const PedalAction action : {PedalAction::Rewind, PedalAction::Play,
                                         PedalAction::Forward, PedalAction::FinishNext})
            list.emplace_back(action, HidCaptureDialog::action_label(action));
        return list;
    }();
    return labels;
}

// A value of 0 means that no pedal is assigned, the same as no pair at all. Otherwise the index is
// written in decimal and the value in hexadecimal: index 1 with value 16 starts "byte 1,  0x10",
// followed by the matching mode.
QString SettingsDialog::binding_text(const std::optional<BindingPair>& pair) {
    if (!pair || pair->value == 0) {
        return QStringLiteral("Non configuré");
    }
    const QString mode =
        is_bitmask_value(pair->value) ? QStringLiteral("bitmask") : QStringLiteral("valeur");
    return QStringLiteral("byte %1,  0x%2  (%3)")
        .arg(QString::number(pair->index), QString::number(pair->value, 16), mode);
}

// A prompter passed in is used but not owned, so it must outlive the dialog; without one the
// dialog makes its own. `_prompter` is initialised from `_own_prompter`, so the class must declare
// `_own_prompter` first, as members are initialised in order of declaration.
SettingsDialog::SettingsDialog(AppSettings& settings, QWidget* parent, Prompter* prompter)
    : QDialog(parent), _settings(settings),
      _own_prompter(prompter ? nullptr : std::make_unique<DialogPrompter>(this)),
      _prompter(prompter ? prompter : _own_prompter.get()) {
    setWindowTitle(QStringLiteral("Paramètres – Orvalis"));
    setMinimumWidth(560);

    // Read once and handed to all three tabs, so they start from the same state.
    const EditedSettings stored = EditedSettings::read(_settings);
    auto* layout = new QVBoxLayout(this);
    // On a low screen the tabs scroll and OK and Cancel stay in sight below them.
    auto* scroll = new FittingScrollArea(this);
    _tabs = new QTabWidget(scroll);
    _tabs->setObjectName(QStringLiteral("settings_tabs"));
    _tabs->addTab(_build_pedal_tab(stored), QStringLiteral("🦶  Pédalier"));
    _tabs->addTab(_build_general_tab(stored), QStringLiteral("⚙️  Général"));
    _tabs->addTab(_build_shortcuts_tab(stored), QStringLiteral("⌨️  Raccourcis globaux"));
    // Their words alone for a screen reader; the tab widget would be named after the
    // current tab, as the tab bar is.
    _tabs->setAccessibleName(QStringLiteral("Rubriques des paramètres"));
    // The names are matched to the tabs by position, so this list must follow the order of the
    // `addTab` calls above.
    int tab = 0;
    for (const char* name : {"Pédalier", "Général", "Raccourcis globaux"})
        _tabs->tabBar()->setAccessibleTabName(tab++, QString::fromUtf8(name));
    scroll->setWidget(_tabs);
    layout->addWidget(scroll);

    auto* button_box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    button_box->setObjectName(QStringLiteral("settings_buttons"));
    connect(button_box, &QDialogButtonBox::accepted, this, &SettingsDialog::_save);
    connect(button_box, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(button_box);

    // Styled now rather than at the first show, so that the widths measured below are
    // those of the application style's fonts.
    ensurePolished();
    // Comes last because it fills the device list, the id fields and the binding labels, which
    // exist only once the pedal tab is built.
    _refresh_detected();
}

void SettingsDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The tab widget tells its full size only once shown: open at it, and never shrink
    // below it, so no field is ever cut.
    setMinimumWidth(std::max(560, minimumSizeHint().width()));
    // `expandedTo` takes the larger value in each direction, so this step only grows the dialog:
    // 560 by 400 against a hint of 600 by 350 gives 600 by 400. Fitting to the screen follows, so
    // that it works on the grown size.
    resize(size().expandedTo(sizeHint()));
    ScreenFit::fit_dialog(this);
}

// Creates the widgets without looking for any device. The device list, the ids and the bindings
// shown are filled in afterwards by `_refresh_detected`, which the constructor calls once the tabs
// exist.
QWidget* SettingsDialog::_build_pedal_tab(const EditedSettings& stored) {
    auto* tab = new QWidget(this);
    auto* layout = new QVBoxLayout(tab);
    layout->setSpacing(10);

    auto* form = new QFormLayout();
    form->setSpacing(10);

    _pedal_enable = new QCheckBox(QStringLiteral("Activer le support pédalier"), tab);
    _pedal_enable->setObjectName(QStringLiteral("pedal_enable"));
    _pedal_enable->setChecked(stored.pedal_enabled);
    form->addRow(QStringLiteral("Activer :"), _pedal_enable);

    auto* detected_row = new QHBoxLayout();
    _detected_combo = new QComboBox(tab);
    _detected_combo->setObjectName(QStringLiteral("detected_pedals"));
    _detected_combo->setMinimumWidth(260);
    detected_row->addWidget(_detected_combo, 1);
    auto* refresh = new QPushButton(QStringLiteral("🔄"), tab);
    refresh->setObjectName(QStringLiteral("refresh_pedals"));
    refresh->setFixedWidth(36);
    // The application's button padding would leave no room for the glyph in 36 pixels.
    refresh->setStyleSheet(QStringLiteral("QPushButton { padding-left: 0px; "
                                          "padding-right: 0px; }"));
    refresh->setToolTip(QStringLiteral("Actualiser la liste des pédaliers connectés"));
    refresh->setAccessibleName(QStringLiteral("Actualiser"));
    detected_row->addWidget(refresh);
    connect(refresh, &QPushButton::clicked, this, &SettingsDialog::_refresh_detected);
    // Serves the user's own choice in the list. `_refresh_detected` blocks this signal while it
    // refills the combo and calls the slot itself.
    connect(_detected_combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsDialog::_on_pedal_selected);
    form->addRow(QStringLiteral("Pédalier détecté :"), detected_row);

    _pedal_vid = new QLineEdit(tab);
    _pedal_vid->setObjectName(QStringLiteral("pedal_vid"));
    // Read-only because the ids follow from the selected device. `_read_ids` parses this text
    // again when a dialog or a profile needs the numbers.
    _pedal_vid->setReadOnly(true);
    _pedal_vid->setStyleSheet(QStringLiteral("color: gray;"));
    form->addRow(QStringLiteral("Vendor ID :"), _pedal_vid);

    _pedal_pid = new QLineEdit(tab);
    _pedal_pid->setObjectName(QStringLiteral("pedal_pid"));
    _pedal_pid->setReadOnly(true);
    _pedal_pid->setStyleSheet(QStringLiteral("color: gray;"));
    form->addRow(QStringLiteral("Product ID :"), _pedal_pid);

    _skip_ms = new QSpinBox(tab);
    _skip_ms->setObjectName(QStringLiteral("skip_ms"));
    // The range must be set before the value: a spin box starts with a maximum of 99 and would cut
    // a stored 3000 down to it. A stored value outside the range is shown, and then saved on OK,
    // as the nearest limit.
    _skip_ms->setRange(500, 30000);
    _skip_ms->setSingleStep(500);
    _skip_ms->setSuffix(QStringLiteral(" ms"));
    _skip_ms->setValue(stored.skip_ms);
    form->addRow(QStringLiteral("Délai rembobinage/avance :"), _skip_ms);

    _play_mode = new QComboBox(tab);
    _play_mode->setObjectName(QStringLiteral("play_mode"));
    // Each item carries the mode's name as its data. The stored mode is found by that name and
    // `values()` reads it back, so the visible wording can change without touching the settings.
    _play_mode->addItem(QStringLiteral("Appuyer pour lire / mettre en pause"),
                        pedal_play_mode_name(PedalPlayMode::Toggle));
    _play_mode->addItem(QStringLiteral("Maintenir pour lire"),
                        pedal_play_mode_name(PedalPlayMode::Hold));
    _play_mode->setCurrentIndex(_play_mode->findData(pedal_play_mode_name(stored.play_mode)));
    form->addRow(QStringLiteral("Pédale lecture :"), _play_mode);

    auto* test_hid = new QPushButton(QStringLiteral("🎛  Données HID brutes"), tab);
    test_hid->setObjectName(QStringLiteral("test_hid"));
    connect(test_hid, &QPushButton::clicked, this, &SettingsDialog::_test_hid);
    form->addRow(test_hid);

    if (!HID_AVAILABLE) {
        auto* hid_warning = new QLabel(
            QStringLiteral("⚠️  Module 'hid' non installé (installez la bibliothèque hidapi, "
                           "paquet libhidapi-hidraw0 sous Debian ou Ubuntu, puis redémarrez "
                           "Orvalis)"),
            tab);
        hid_warning->setObjectName(QStringLiteral("hid_warning"));
        hid_warning->setWordWrap(true);
        hid_warning->setStyleSheet(QStringLiteral("color:%1;").arg(COLORS.warning));
        form->addRow(hid_warning);
    }
    layout->addLayout(form);

    auto* group = new QGroupBox(QStringLiteral("Assignation des touches"), tab);
    auto* group_form = new QFormLayout(group);
    group_form->setSpacing(8);

    auto* hint = new QLabel(QStringLiteral("Sélectionnez un pédalier détecté puis cliquez "
                                           "«\u00A0Capturer\u00A0» et appuyez sur la pédale "
                                           "souhaitée."),
                            group);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1;font-style:italic;").arg(COLORS.text_dim));
    group_form->addRow(hint);

    // One row per action. The action's name goes into the object names of the label and the
    // button, and is also the key under which its binding is looked up.
    for (const auto& [action, label_text] : ACTION_LABELS()) {
        auto* field = new QWidget(group);
        auto* row = new QHBoxLayout(field);
        row->setContentsMargins(0, 0, 0, 0);
        const QString name = pedal_action_name(action);
        // No pedal has been selected yet at this point; `_on_pedal_selected` rewrites the text
        // once one is.
        auto* binding_label = new QLabel(binding_text(find_binding(_bindings, name)), field);
        binding_label->setObjectName(QStringLiteral("binding_") + name);
        binding_label->setStyleSheet(QStringLiteral("font-family:monospace;"));
        row->addWidget(binding_label, 1);
        auto* capture = new QPushButton(QStringLiteral("🎯  Capturer"), field);
        capture->setObjectName(QStringLiteral("capture_") + name);
        capture->setFixedWidth(110);
        // The four buttons read alike: each is named after its pedal.
        capture->setAccessibleName(QStringLiteral("Capturer la pédale %1").arg(label_text));
        // The action is copied into the lambda, which runs long after the loop has ended. The
        // explicit `action = action` is needed because C++17 does not let a lambda capture a
        // structured binding by its name alone.
        connect(capture, &QPushButton::clicked, this,
                [this, action = action] { _capture(action); });
        row->addWidget(capture);
        group_form->addRow(QStringLiteral("%1 :").arg(label_text), field);
        // `_capture` looks its label up with `at()`, which throws for an action without an entry,
        // so each action that has a capture button must be registered here.
        _binding_labels[action] = binding_label;
    }
    layout->addWidget(group);
    layout->addStretch();
    return tab;
}

QWidget* SettingsDialog::_build_general_tab(const EditedSettings& stored) {
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    form->setSpacing(12);

    _default_author = new QLineEdit(stored.author, tab);
    _default_author->setObjectName(QStringLiteral("default_author"));
    form->addRow(QStringLiteral("Auteur par défaut :"), _default_author);

    _theme = new QComboBox(tab);
    _theme->setObjectName(QStringLiteral("theme"));
    // The label is what the user sees; the name kept as item data is what gets stored and searched
    // for.
    for (const Theme& theme : THEMES())
        _theme->addItem(theme.label, theme.name);
    // `findData` gives -1 for a theme name that is not in the list. The first theme is then shown,
    // and pressing OK stores that one.
    const int theme_index = _theme->findData(stored.theme);
    _theme->setCurrentIndex(theme_index >= 0 ? theme_index : 0);
    form->addRow(QStringLiteral("Thème :"), _theme);

    _auto_play = new QCheckBox(QStringLiteral("Lecture auto à la sélection"), tab);
    _auto_play->setObjectName(QStringLiteral("auto_play"));
    _auto_play->setChecked(stored.auto_play);
    form->addRow(_auto_play);

    _backstep = new QDoubleSpinBox(tab);
    _backstep->setObjectName(QStringLiteral("backstep"));
    _backstep->setLocale(QLocale(QLocale::French, QLocale::France));
    _backstep->setDecimals(2);
    // The settings hold milliseconds and the field shows seconds, so the limit and the value are
    // divided by 1000.0, a floating-point number: 1250 becomes 1.25, shown with a decimal comma by
    // the French locale. `values()` converts back.
    _backstep->setRange(0.0, AppSettings::MAX_BACKSTEP_MS / 1000.0);
    _backstep->setSingleStep(0.25);
    _backstep->setSuffix(QStringLiteral(" s"));
    _backstep->setValue(stored.backstep_ms / 1000.0);
    // The application style gives its field look to QSpinBox by name only.
    _backstep->setStyleSheet(
        QStringLiteral("QDoubleSpinBox { background: %1; border: 1px solid %2; "
                       "border-radius: 6px; padding: 5px 10px; color: %3; }\n"
                       "QDoubleSpinBox:focus { border-color: %4; }")
            .arg(COLORS.surface2, COLORS.border, COLORS.text, COLORS.accent));
    form->addRow(QStringLiteral("Recul à la reprise :"), _backstep);

    _backstep_grows = new QCheckBox(QStringLiteral("Plus long après une longue pause"), tab);
    _backstep_grows->setObjectName(QStringLiteral("backstep_grows"));
    _backstep_grows->setChecked(stored.backstep_grows);
    form->addRow(QString(), _backstep_grows);

    // The system's default first: a headset chosen here plays the dictations alone.
    _output_device = new QComboBox(tab);
    _output_device->setObjectName(QStringLiteral("output_device"));
    _output_device->addItem(QStringLiteral("Par défaut du système"), QByteArray());
    for (const OutputDevice& device : OutputDevices::list())
        _output_device->addItem(device.description, device.id);
    const QByteArray& saved = stored.output_device;
    // Devices are matched by id rather than by description, which serves for display only.
    int device_index = _output_device->findData(saved);
    if (device_index < 0) {
        // Not there now: kept, so that it plays there again once it is back.
        _output_device->addItem(QStringLiteral("%1 (absente)").arg(QString::fromUtf8(saved)),
                                saved);
        // `addItem` appends, so the new entry is the last one: after the default and two devices
        // it is the fourth item, index 3. Selecting it makes `values()` return the saved id
        // unchanged.
        device_index = _output_device->count() - 1;
    }
    _output_device->setCurrentIndex(device_index);
    form->addRow(QStringLiteral("Sortie audio :"), _output_device);
    return tab;
}

// The order here is the order of the rows in the shortcuts tab. A command added to this list also
// needs an entry in the stored shortcuts, since the tab reads them with `at()`.
const std::vector<std::pair<RemoteCommand, QString>>& SettingsDialog::SHORTCUT_LABELS() {
    static const std::vector<std::pair<RemoteCommand, QString>> labels{
        {RemoteCommand::PlayPause, QStringLiteral("Lecture / Pause")},
        {RemoteCommand::Back, QStringLiteral("Reculer")},
        {RemoteCommand::Forward, QStringLiteral("Avancer")},
        {RemoteCommand::BackStep, QStringLiteral("Petit recul")},
        {RemoteCommand::TimeStamp, QStringLiteral("Horodatage")},
        {RemoteCommand::FinishNext, QStringLiteral("Terminer et suivante")},
    };
    return labels;
}

// Builds a row per command and registers its key field and its refusal label under that command.
// `values()` later walks the first map and `set_shortcut_state` the second, so a new row needs no
// change in either.
QWidget* SettingsDialog::_build_shortcuts_tab(const EditedSettings& stored) {
    auto* tab = new QWidget(this);
    auto* form = new QFormLayout(tab);
    form->setSpacing(10);

    _shortcuts_enable = new QCheckBox(QStringLiteral("Activer les raccourcis globaux"), tab);
    _shortcuts_enable->setObjectName(QStringLiteral("shortcuts_enable"));
    _shortcuts_enable->setChecked(stored.shortcuts_enabled);
    form->addRow(_shortcuts_enable);

    auto* hint = new QLabel(QStringLiteral("Ces touches pilotent la lecture même quand une autre "
                                           "fenêtre, le traitement de texte par exemple, a le "
                                           "focus. Maintenues, Reculer et Avancer agissent comme "
                                           "les pédales. Un champ vide n'attribue aucune touche."),
                            tab);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color:%1;font-style:italic;").arg(COLORS.text_dim));
    form->addRow(hint);

    for (const auto& [command, label_text] : SHORTCUT_LABELS()) {
        auto* field = new QWidget(tab);
        auto* column = new QVBoxLayout(field);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* row = new QHBoxLayout();
        // `at()` throws if the command has no entry, so the settings read must supply one for each
        // command, even when its text is empty. The portable form is also the one `values()`
        // writes, which keeps the stored text independent of the platform and the language.
        auto* edit = new QKeySequenceEdit(
            QKeySequence(stored.shortcuts.at(command), QKeySequence::PortableText), field);
        edit->setObjectName(QStringLiteral("shortcut_") + remote_command_name(command));
        // One key combination each: what follows the first is dropped.
        connect(edit, &QKeySequenceEdit::editingFinished, edit, [edit] {
            // A QKeySequence can hold up to four combinations: "Ctrl+K, Ctrl+P" is reduced to
            // "Ctrl+K" once the typing ends. An empty or single combination is left as it is, and
            // `sequence[0]` is read only when there is something to drop.
            const QKeySequence sequence = edit->keySequence();
            if (sequence.count() > 1)
                edit->setKeySequence(QKeySequence(sequence[0]));
        });
        // Its own field takes the focus; the row's label names the row, not it.
        const QString field_name = QStringLiteral("Raccourci %1").arg(label_text);
        edit->setAccessibleName(field_name);
        // The line edit belongs to the toolkit's own implementation of the key field, so it is
        // searched for and named only if found.
        if (auto* line = edit->findChild<QLineEdit*>())
            line->setAccessibleName(field_name);
        row->addWidget(edit, 1);
        auto* clear = new QPushButton(QStringLiteral("✖"), field);
        clear->setObjectName(QStringLiteral("shortcut_clear_") + remote_command_name(command));
        clear->setToolTip(QStringLiteral("Aucune touche"));
        clear->setAccessibleName(QStringLiteral("Effacer le raccourci %1").arg(label_text));
        clear->setFixedWidth(36);
        clear->setStyleSheet(QStringLiteral("QPushButton { padding-left: 0px; "
                                            "padding-right: 0px; }"));
        // Clearing leaves an empty sequence, which `values()` turns into an empty text, meaning no
        // key for this command.
        connect(clear, &QPushButton::clicked, edit, &QKeySequenceEdit::clear);
        row->addWidget(clear);
        column->addLayout(row);
        auto* refusal = new QLabel(field);
        refusal->setObjectName(QStringLiteral("shortcut_refusal_") + remote_command_name(command));
        refusal->setWordWrap(true);
        refusal->setStyleSheet(QStringLiteral("color:%1;").arg(COLORS.warning));
        // Stays hidden, and takes no room in the row, until `set_shortcut_state` reports a refusal
        // for this command.
        refusal->hide();
        column->addWidget(refusal);
        form->addRow(QStringLiteral("%1 :").arg(label_text), field);
        _shortcut_edits[command] = edit;
        _shortcut_refusals[command] = refusal;
    }

    _shortcut_backend = new QLabel(tab);
    _shortcut_backend->setObjectName(QStringLiteral("shortcut_backend"));
    _shortcut_backend->setStyleSheet(QStringLiteral("color:%1;").arg(COLORS.text_dim));
    form->addRow(_shortcut_backend);
    // Must come after the loop and the backend label, because it writes to both the label and the
    // refusal map. With no backend name and no refusals it sets the neutral starting text.
    set_shortcut_state(QString(), {});
    return tab;
}

// Can be called again whenever the state changes, once the shortcuts tab is built. An empty
// backend name shows that the choice is made on activation.
void SettingsDialog::set_shortcut_state(const QString& backend,
                                        const std::map<RemoteCommand, QString>& refusals) {
    _shortcut_backend->setText(
        backend.isEmpty()
            ? QStringLiteral(
                  "Raccourcis transmis par : choisi à l'activation (X11, KDE ou portail du bureau)")
            : QStringLiteral("Raccourcis transmis par : %1").arg(backend));
    // Goes over the labels rather than the refusals, so that a refusal from an earlier call is
    // hidden and emptied when the new map no longer has it. A refused command without a row is
    // simply not shown.
    for (const auto& [command, label] : _shortcut_refusals) {
        const auto refusal = refusals.find(command);
        label->setVisible(refusal != refusals.end());
        label->setText(refusal != refusals.end()
                           ? QStringLiteral("⚠️  Refusé : %1").arg(refusal->second)
                           : QString());
    }
}

// Keeps the combo and `_detected_devices` in step: item i of the list is device i of the vector,
// which is how `_on_pedal_selected` finds its device.
void SettingsDialog::_refresh_detected() {
    _detected_devices = FootPedalWorker::list_devices();
    {
        // Clearing the combo and adding its first item both change the current index. Unblocked,
        // the signal would run `_on_pedal_selected` while the list is half filled; the block ends
        // with this scope, and the selection is handled by the explicit call further down.
        const QSignalBlocker blocker(_detected_combo);
        _detected_combo->clear();
        for (const DeviceInfo& device : _detected_devices) {
            QString name = device_name(device);
            if (name.isEmpty()) {
                name = QStringLiteral("Pédalier USB");
            }
            // The key is built from the vendor and product ids, so two connected pedals of the
            // same model share it, and with it their saved profile.
            const QString key = device_key(device.vendor_id, device.product_id);
            _detected_combo->addItem(QStringLiteral("%1  —  %2").arg(name, key), key);
        }
        if (_detected_devices.empty()) {
            // This entry sits at index 0 while the device vector is empty, so choosing it is
            // stopped by the range check in `_on_pedal_selected`.
            _detected_combo->addItem(QStringLiteral("Aucun pédalier détecté"));
        }
    }
    // The whole name and key stay readable: the combo's own size hint leaves out the
    // padding and the arrow that the application style adds. Measured in the font of
    // the application style.
    int widest = 0;
    for (int i = 0; i < _detected_combo->count(); ++i) {
        widest = std::max(
            widest, _detected_combo->fontMetrics().horizontalAdvance(_detected_combo->itemText(i)));
    }
    // Allows 60 pixels beyond the text and never goes below 260: a widest name of 300 pixels gives
    // 360, while one of 150 would give 210 and gets 260.
    _detected_combo->setMinimumWidth(std::max(260, widest + 60));
    if (!_detected_devices.empty()) {
        // The first item added became the current one, so index 0 matches what the combo shows.
        _on_pedal_selected(0);
    } else {
        // The labels keep the last pedal's bindings; with no key, OK stores no profile.
        _current_key.reset();
        _pedal_vid->clear();
        _pedal_pid->clear();
    }
}

// Makes one device the current pedal and loads its bindings into `_bindings`, replacing those held
// before. The dialog edits one pedal at a time, and OK stores the profile of the one current then.
void SettingsDialog::_on_pedal_selected(int index) {
    // The negative case is tested before the index is converted to an unsigned one below; a combo
    // with no current item reports -1.
    if (index < 0 || index >= static_cast<int>(_detected_devices.size())) {
        return;
    }
    const DeviceInfo& device = _detected_devices[static_cast<std::size_t>(index)];
    const QString key = device_key(device.vendor_id, device.product_id);
    _current_key = key;
    _pedal_vid->setText(four_digit_id(device.vendor_id));
    _pedal_pid->setText(four_digit_id(device.product_id));

    // A damaged record (no usable buttons, a bad interface) counts as no record at all, as
    // it does for the pedal reader, so what the dialog shows is what the pedal will do.
    const Json profiles = _settings.value(setting::SAVED_PROFILES);
    // `record` points into `profiles`, so that object has to stay alive until the record has been
    // read; calling `find` on a temporary would leave the iterator dangling.
    const auto record = profiles.find(key.toStdString());
    std::optional<PedalProfile> saved;
    if (record != profiles.end()) {
        saved = PedalProfile::from_saved_record(*record);
    }
    // The bindings come from the first source that has them: the saved profile, then the built-in
    // profile for these ids, then the default buttons. Only a saved profile brings an interface;
    // in the other cases it is reset, so that the previous pedal's interface is not carried over.
    if (saved) {
        _bindings = saved->buttons;
        _hid_interface = saved->hid_interface;
    } else {
        const BuiltinPedalProfile* builtin =
            find_builtin_profile(device.vendor_id, device.product_id);
        _bindings = builtin != nullptr ? builtin->profile.buttons : DEFAULT_BUTTONS();
        _hid_interface.reset();
    }

    for (const auto& [action, label] : _binding_labels) {
        const auto pair = find_binding(_bindings, pedal_action_name(action));
        // An action without a binding is given a value of 0, which `binding_text` shows as not
        // configured.
        label->setText(binding_text(pair ? *pair : BindingPair{1, 0}));
    }
}

// Gives both ids or nothing. The fields are empty while no pedal is selected, and an empty text
// does not parse, so callers must handle the missing result.
std::optional<std::pair<std::uint16_t, std::uint16_t>> SettingsDialog::_read_ids() const {
    const auto vid = parse_hex_id(_pedal_vid->text());
    const auto pid = parse_hex_id(_pedal_pid->text());
    if (!vid || !pid) {
        return std::nullopt;
    }
    return std::make_pair(*vid, *pid);
}

// Defined here because a `unique_ptr` can delete its object only where the type is complete, as
// DialogPrompter is with its header included above.
SettingsDialog::~SettingsDialog() = default;

// Needs a selected pedal and readable ids, checked in that order so that the message names the
// first thing missing.
void SettingsDialog::_test_hid() {
    if (!_current_key) {
        _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                        QStringLiteral("Aucun pédalier sélectionné."));
        return;
    }
    const auto ids = _read_ids();
    if (!ids) {
        _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                        QStringLiteral("VID/PID invalides."));
        return;
    }
    // Without blocking: the window's event loop goes on, and the monitor stops its worker
    // when it closes.
    auto* monitor = new HidTestDialog(ids->first, ids->second, this);
    monitor->setObjectName(QStringLiteral("hid_monitor_dialog"));
    monitor->setAttribute(Qt::WA_DeleteOnClose);
    monitor->open();
    ScreenFit::fit_dialog(monitor);
}

// Opens the capture and returns at once; the binding changes later, in the handler for `accepted`.
// A cancelled capture never reaches that handler, so the old binding stays.
void SettingsDialog::_capture(PedalAction action) {
    if (!_current_key) {
        _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                        QStringLiteral("Aucun pédalier sélectionné.\n"
                                       "Branchez le pédalier et cliquez 🔄."));
        return;
    }
    const auto ids = _read_ids();
    if (!ids) {
        _prompter->tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                        QStringLiteral("VID/PID invalides."));
        return;
    }

    // Being a child of this dialog, the capture cannot outlive it, and it also deletes itself once
    // closed. That deletion is deferred to the event loop, so the handler below can still read its
    // result.
    auto* capture = new HidCaptureDialog(ids->first, ids->second, action, this);
    capture->setObjectName(QStringLiteral("hid_capture_dialog"));
    capture->setAttribute(Qt::WA_DeleteOnClose);
    // The pedal chosen meanwhile cannot change: the capture holds this dialog's input.
    connect(capture, &QDialog::accepted, this, [this, capture, action] {
        if (!capture->binding())
            return;
        const BindingPair pair{capture->binding()->first, capture->binding()->second};
        // Changes only the copy in memory. The new binding reaches the settings through `values()`
        // when OK is pressed, and Cancel drops it.
        set_binding(_bindings, pedal_action_name(action), pair);
        // The interface of the last capture serves every action of this pedal.
        _hid_interface = capture->iface_num();
        _binding_labels.at(action)->setText(binding_text(pair));
    });
    capture->open();
    ScreenFit::fit_dialog(capture);
}

// Looks for a readable name in three places: the product string of the connected device, the
// built-in profile's name, then the key itself, so the result is never blank as long as the key is
// not. `_current_key` must be set, since it is dereferenced without a test; `values()` calls this
// only after checking it.
QString SettingsDialog::_pedal_name(std::uint16_t vid, std::uint16_t pid) const {
    for (const DeviceInfo& device : _detected_devices) {
        if (device_key(device.vendor_id, device.product_id) == *_current_key) {
            QString name = device_name(device);
            if (!name.isEmpty())
                return name;
            // The device was found but has no name, so the search ends and the fallbacks below
            // take over.
            break;
        }
    }
    if (const BuiltinPedalProfile* builtin = find_builtin_profile(vid, pid)) {
        if (!builtin->name.isEmpty())
            return builtin->name;
    }
    return *_current_key;
}

// Collects the state of the widgets and the pedal members without writing anything; `_save` does
// the writing. `pedal` stays unset when no device is selected or no bindings are loaded.
EditedSettings SettingsDialog::values() const {
    EditedSettings edited;
    edited.pedal_enabled = _pedal_enable->isChecked();
    edited.skip_ms = _skip_ms->value();
    if (_current_key && !_bindings.empty()) {
        // The ids are readable whenever a key is set, because `_on_pedal_selected` fills the key
        // and both fields together and `_refresh_detected` clears all three together.
        const auto ids = _read_ids().value_or(std::make_pair<std::uint16_t, std::uint16_t>(0, 0));
        EditedSettings::Pedal pedal;
        pedal.key = *_current_key;
        pedal.name = _pedal_name(ids.first, ids.second);
        pedal.profile.vendor_id = ids.first;
        pedal.profile.product_id = ids.second;
        pedal.profile.buttons = _bindings;
        pedal.profile.hid_interface = _hid_interface;
        edited.pedal = std::move(pedal);
    }
    // A name that matches no known mode falls back to Toggle.
    edited.play_mode = pedal_play_mode_from_name(_play_mode->currentData().toString())
                           .value_or(PedalPlayMode::Toggle);
    edited.author = _default_author->text();
    edited.theme = _theme->currentData().toString();
    edited.auto_play = _auto_play->isChecked();
    // Rounds instead of truncating, because the product of a decimal fraction can land just below
    // the whole number meant. A field at 1.25 gives 1250.
    edited.backstep_ms = qRound(_backstep->value() * 1000.0);
    edited.backstep_grows = _backstep_grows->isChecked();
    edited.output_device = _output_device->currentData().toByteArray();
    edited.shortcuts_enabled = _shortcuts_enable->isChecked();
    // A cleared field gives an empty text and is still entered in the map, so that removing a
    // shortcut is stored like any other change.
    for (const auto& [command, edit] : _shortcut_edits)
        edited.shortcuts[command] = edit->keySequence().toString(QKeySequence::PortableText);
    return edited;
}

void SettingsDialog::_save() {
    // The values stay in memory even when the file could not be written; the caller
    // reports it once.
    _saved_ok = values().write(_settings);
    // Comes after the write, so whoever reacts to `accepted` finds the new values already in the
    // settings. The dialog closes whether or not the write succeeded; `_saved_ok` keeps the
    // result.
    accept();
}

} // namespace orvalis
