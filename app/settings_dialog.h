#pragma once

#include "app/edited_settings.h"
#include "base/pedal_action.h"
#include "base/prompter.h"
#include "base/remote_command.h"
#include "pedal/core/hid_device.h"
#include "pedal/core/pedal_profile.h"
#include "settings/app_settings.h"

#include <QDialog>
#include <QString>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QDialogButtonBox;
class QKeySequenceEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace orvalis {

// Edits the pedal options (support on or off, skip delay, the bindings of each connected
// pedal, learned by capture) and the general options. Nothing is stored before OK, which
// writes the settings file once.
//
// Its fields carry object names: "settings_tabs", "settings_buttons"; "pedal_enable",
// "detected_pedals", "refresh_pedals", "pedal_vid", "pedal_pid", "skip_ms", "play_mode",
// "test_hid", "hid_warning" (only without HID support), "binding_<action>" and
// "capture_<action>" by the action's settings name; "default_author", "theme", "auto_play",
// "backstep", "backstep_grows", "output_device"; "shortcuts_enable", "shortcut_<command>",
// "shortcut_clear_<command>", "shortcut_refusal_<command>", "shortcut_backend". The raw
// monitor and the capture open without blocking, named "hid_monitor_dialog" and
// "hid_capture_dialog".
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    // Its warnings go through `prompter` when given (it must outlive the dialog), else
    // through boxes of its own.
    explicit SettingsDialog(AppSettings& settings, QWidget* parent = nullptr,
                            Prompter* prompter = nullptr);
    ~SettingsDialog() override;

    // The commands of the global shortcuts tab in display order, with their labels.
    static const std::vector<std::pair<RemoteCommand, QString>>& SHORTCUT_LABELS();
    // The pedal actions in display order, with their labels.
    static const std::vector<std::pair<PedalAction, QString>>& ACTION_LABELS();
    // "byte 1,  0x4  (bitmask)"; "Non configuré" for none or a zero value.
    static QString binding_text(const std::optional<BindingPair>& pair);

    // What the desktop made of the shortcuts now in force: the back end's name (empty for
    // none) and the refused keys with their reasons, shown beside their fields.
    void set_shortcut_state(const QString& backend,
                            const std::map<RemoteCommand, QString>& refusals);

    // What OK would store now, the selected pedal's profile with its interface included.
    EditedSettings values() const;
    // False when the last OK could not write the settings file; the caller tells the user.
    bool saved_ok() const { return _saved_ok; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build_pedal_tab(const EditedSettings& stored);
    QWidget* _build_general_tab(const EditedSettings& stored);
    QWidget* _build_shortcuts_tab(const EditedSettings& stored);
    void _refresh_detected();
    void _on_pedal_selected(int index);
    void _test_hid();
    void _capture(PedalAction action);
    void _save();
    // The two ID fields read as hexadecimal, "0x" allowed; none when either is unreadable.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> _read_ids() const;
    // The name stored with the selected pedal's profile.
    QString _pedal_name(std::uint16_t vid, std::uint16_t pid) const;

    AppSettings& _settings;
    std::unique_ptr<Prompter> _own_prompter;
    Prompter* _prompter = nullptr;
    std::vector<DeviceInfo> _detected_devices;
    std::optional<QString> _current_key;
    PedalButtons _bindings;
    std::optional<int> _hid_interface;
    bool _saved_ok = true;

    QTabWidget* _tabs = nullptr;
    QCheckBox* _pedal_enable = nullptr;
    QComboBox* _detected_combo = nullptr;
    QLineEdit* _pedal_vid = nullptr;
    QLineEdit* _pedal_pid = nullptr;
    QSpinBox* _skip_ms = nullptr;
    QComboBox* _play_mode = nullptr;
    std::map<PedalAction, QLabel*> _binding_labels;
    QLineEdit* _default_author = nullptr;
    QComboBox* _theme = nullptr;
    QCheckBox* _auto_play = nullptr;
    // In seconds, with the French decimal comma.
    QDoubleSpinBox* _backstep = nullptr;
    QCheckBox* _backstep_grows = nullptr;
    // Its items' data are the output devices' ids (PulseAudio sinks' names on Linux); the
    // first, empty, is the default.
    QComboBox* _output_device = nullptr;
    QCheckBox* _shortcuts_enable = nullptr;
    std::map<RemoteCommand, QKeySequenceEdit*> _shortcut_edits;
    std::map<RemoteCommand, QLabel*> _shortcut_refusals;
    QLabel* _shortcut_backend = nullptr;
};

} // namespace orvalis
