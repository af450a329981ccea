#pragma once

#include "base/remote_command.h"
#include "pedal/hid_device.h"
#include "pedal/pedal_profile.h"
#include "settings/app_settings.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <map>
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
// pedal, learned by capture) and the general options. Nothing is stored before OK.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    SettingsDialog(AppSettings& settings, QWidget* parent = nullptr);

    // The commands of the global shortcuts tab in display order, with their labels.
    static const std::vector<std::pair<RemoteCommand, QString>>& SHORTCUT_LABELS();
    // What the desktop made of the shortcuts now in force: the back end's name (empty for
    // none) and the refused keys with their reasons, shown beside their fields.
    void set_shortcut_state(const QString& backend,
                            const std::map<RemoteCommand, QString>& refusals);

    // The actions in display order, with their labels.
    static const std::vector<std::pair<QString, QString>>& ACTION_LABELS();
    static QString _fmt_binding(const std::optional<BindingPair>& pair);

    void _refresh_detected();
    void _on_pedal_selected(int index);
    void _test_hid();
    void _capture(const QString& action, QLabel* label);
    void _save();

    // False when one of the stores of the last OK could not be written to the settings
    // file; the caller tells the user once.
    bool saved_ok() const { return _saved_ok; }

    AppSettings& _settings;
    std::vector<DeviceInfo> _detected_devices;
    std::optional<QString> _current_key;
    PedalButtons _bindings;
    std::map<QString, QLabel*> _binding_labels;
    std::optional<int> _hid_interface;

    QTabWidget* _tabs = nullptr;
    QCheckBox* _pedal_enable = nullptr;
    QComboBox* _detected_combo = nullptr;
    QPushButton* _btn_refresh = nullptr;
    QLineEdit* _pedal_vid = nullptr;
    QLineEdit* _pedal_pid = nullptr;
    QSpinBox* _skip_ms = nullptr;
    QComboBox* _play_mode = nullptr;
    QPushButton* _btn_test_hid = nullptr;
    QLabel* _hid_warning = nullptr; // only without HID support
    std::map<QString, QPushButton*> _capture_buttons;
    QLineEdit* _default_author = nullptr;
    QComboBox* _theme = nullptr;
    QCheckBox* _auto_play = nullptr;
    // In seconds, with the French decimal comma.
    QDoubleSpinBox* _backstep = nullptr;
    QCheckBox* _backstep_grows = nullptr;
    // Its items' data are Qt Multimedia's device ids; the first, empty, is the default.
    QComboBox* _output_device = nullptr;
    QCheckBox* _shortcuts_enable = nullptr;
    std::map<RemoteCommand, QKeySequenceEdit*> _shortcut_edits;
    std::map<RemoteCommand, QLabel*> _shortcut_refusals;
    QLabel* _shortcut_backend = nullptr;
    QDialogButtonBox* _button_box = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QWidget* _build_pedal_tab();
    QWidget* _build_general_tab();
    QWidget* _build_shortcuts_tab();
    // The two ID fields read as hexadecimal, "0x" allowed; none when either is unreadable.
    std::optional<std::pair<std::uint16_t, std::uint16_t>> _read_ids() const;

    bool _saved_ok = true;
};

} // namespace orvalis
