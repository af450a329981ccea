#pragma once

#include "base/playback_state.h"
#include "playback/core/player_controller.h"

#include <QString>
#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;

namespace orvalis {

class WaveformWidget;

// Skip step of skip_back and skip_forward, in milliseconds, while the setting
// pedal.skip_ms does not say otherwise.
constexpr int SKIP_MS = PlayerController::DEFAULT_SKIP_MS;

// The strip along the bottom of the main window that plays one dictation: waveform,
// position row, transport and speed controls, pedal status. A view of the player
// controller: it shows its state (position, length, speed, volume, failure) and sends it
// what the user asks; the rules are the controller's.
class PlayerPanel : public QWidget {
    Q_OBJECT

public:
    // What the panel shows for a DS2 (DSS Pro) file, which no free decoder reads.
    static const QString DS2_FAILURE;
    // What it shows for a name that is not a regular file (a pipe, a device).
    static const QString NOT_A_FILE_FAILURE;

    // A view of `controller`, which must outlive it.
    explicit PlayerPanel(PlayerController* controller, QWidget* parent = nullptr);
    // With a controller of its own, playing on the application's output.
    explicit PlayerPanel(QWidget* parent = nullptr);
    ~PlayerPanel() override;

    PlayerController* controller() const { return _controller; }
    bool pedal_connected() const { return _pedal_connected; }

public slots:
    void set_pedal_status(bool connected, const QString& msg);
    // Repaints what paints from the palette (the waveform); the rest follows the
    // application's style sheet.
    void apply_theme();

protected:
    void paintEvent(QPaintEvent* event) override;
    // Fades a transport button while it is disabled.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _build_ui();
    void _connect_signals();
    QPushButton* _mk_btn(const QString& glyph, const QString& tip, void (PlayerController::*op)());
    void _update_skip_tooltips();

    void _on_source_changed(const QString& path);
    void _on_position_changed(qint64 position);
    void _on_duration_changed(qint64 duration);
    // Both time labels as wide as the loaded file's longest time text.
    void _fit_time_labels(qint64 duration);
    void _on_state_changed(PlaybackState state);
    // Shows the failure in the panel, with FFmpeg's own words as its tooltip.
    void _on_failed(const PlaybackFailure& failure);
    void _clear_failure();

    PlayerController* _controller = nullptr;
    // The view of the loaded file's waveform.
    WaveformWidget* waveform = nullptr;
    bool _pedal_connected = false;
    QLabel* _lbl_cur = nullptr;
    QLabel* _lbl_dur = nullptr;
    QSlider* _seek_slider = nullptr;
    QSlider* _vol_slider = nullptr;
    QLabel* _speaker_lbl = nullptr;
    QPushButton* _btn_rw = nullptr;
    QPushButton* _btn_rew = nullptr;
    QPushButton* _btn_play = nullptr;
    QPushButton* _btn_fwd = nullptr;
    QPushButton* _btn_end = nullptr;
    QLabel* _speed_lbl = nullptr;
    QComboBox* _speed_box = nullptr;
    QLabel* _pedal_lbl = nullptr;
    // "Lecture impossible : {error}" beside the pedal status while the loaded file fails.
    QLabel* _error_lbl = nullptr;
    bool _engine_queued = false;
};

} // namespace orvalis
