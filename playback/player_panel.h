#pragma once

#include "base/pedal_action.h"
#include "playback/back_step.h"

#include <QByteArray>
#include <QMediaPlayer>
#include <QString>
#include <QWidget>

class QAudioOutput;
class QBuffer;
class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace orvalis {

class WavImageLoader;
class WaveformWidget;

// Skip step of skip_back and skip_forward, in milliseconds, while the setting
// pedal.skip_ms does not say otherwise.
constexpr int SKIP_MS = 3000;

// The strip along the bottom of the main window that plays one dictation: waveform,
// position row, transport and speed controls, pedal status. Every playback command of
// the program ends in one of its operations.
//
// The media back end takes a good part of the start-up time, so the player and its audio
// output are made once the panel has first been painted, or earlier by the first
// operation that needs them; volume, mute and speed chosen before then apply to them.
class PlayerPanel : public QWidget {
    Q_OBJECT

public:
    // The pedals move by this much at each tick of their timers while held.
    static constexpr int PEDAL_STEP_MS = 500;
    static constexpr int PEDAL_TICK_MS = 100;
    // How long a DSS decode still running is waited for when the panel goes.
    static constexpr unsigned long DECODE_WAIT_MS = 2000;
    // What the panel shows for a DS2 (DSS Pro) file, which no free decoder reads.
    static const QString DS2_FAILURE;
    // What it shows for a name that is not a regular file (a pipe, a device).
    static const QString NOT_A_FILE_FAILURE;

    explicit PlayerPanel(QWidget* parent = nullptr);
    ~PlayerPanel() override;

    int skip_ms() const { return _skip_ms; }
    // The player's position in milliseconds; 0 before the back end exists.
    qint64 position() const;
    PedalPlayMode pedal_play_mode() const { return _play_mode; }
    // The clock that measures pauses for the back-step; tests give their own.
    void set_back_step_clock(BackStep::Clock clock);
    int volume() const;
    bool is_muted() const { return _muted; }
    bool pedal_connected() const { return _pedal_connected; }
    // The player and its audio output, made on the first call if the panel has not been
    // painted yet.
    QMediaPlayer* media_player();
    QAudioOutput* audio_output();
    bool has_media_backend() const { return _player != nullptr; }
    // What the panel shows while the loaded file cannot be played; empty otherwise.
    QString failure() const;
    // A DSS file is being decoded for the player; play waits for it.
    bool is_loading() const;

signals:
    // The panel's own volume slider moved, by the user or by volume_up / volume_down;
    // set_volume does not report.
    void volume_changed(int value);
    // The player could not play the loaded file; the text is the one the panel shows.
    void playback_failed(const QString& message);

public slots:
    void load_file(const QString& path);
    void unload();
    void toggle_play();
    void stop_playback();
    void toggle_mute();
    void set_volume(int value);
    void volume_up();
    void volume_down();
    void speed_up();
    void speed_down();
    void skip_back();
    void skip_forward();
    void goto_start();
    void goto_end();
    // Skip step of skip_back and skip_forward and their tooltips; SKIP_MS when not positive.
    void set_skip_ms(int ms);
    // How far back a resume after a pause goes, and whether long pauses add to it.
    void set_back_step(int ms, bool grows);
    void set_pedal_play_mode(orvalis::PedalPlayMode mode);
    void set_pedal_status(bool connected, const QString& msg);
    void apply_theme();
    // The foot pedal's actions.
    void pedal_pressed(orvalis::PedalAction action);
    void pedal_released(orvalis::PedalAction action);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void _ensure_backend();
    // Playing again after a pause, from a little earlier; from a stop, where it stands.
    void _resume();
    void _pause();
    void _build_ui();
    void _connect_signals();
    QPushButton* _mk_btn(const QString& glyph, const QString& tip, void (PlayerPanel::*op)());
    void _apply_panel_style();
    void _apply_button_style(QPushButton* button);
    void _apply_pedal_label_style();
    void _apply_error_label_style();
    void _update_skip_tooltips();

    void _do_rewind();
    void _do_forward();
    void _on_position_changed(qint64 position);
    void _on_duration_changed(qint64 duration);
    void _on_state_changed(QMediaPlayer::PlaybackState state);
    void _on_media_status_changed(QMediaPlayer::MediaStatus status);
    void _on_error(QMediaPlayer::Error error, const QString& text);
    // Shows the failure in the panel, stops the player once the back end is done, and
    // reports it.
    void _show_failure(const QString& message);
    // A DSS plays from a WAV image decoded on a thread of its own, through a buffer.
    void _load_wav_image(const QString& path);
    void _on_wav_image(bool ok, const QByteArray& wav);
    void _cancel_wav_image();
    void _drop_wav_image();
    // Gives a source that has just become playable the speed box's rate.
    void _reapply_rate();
    void _on_seek(int value);
    void _on_volume_changed(int value);
    void _on_waveform_seek(double fraction);
    void _on_speed_changed(int index);

    // The view of the loaded file's waveform.
    WaveformWidget* waveform = nullptr;
    QTimer* _rewind_timer = nullptr;
    QTimer* _forward_timer = nullptr;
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

    QMediaPlayer* _player = nullptr;
    QAudioOutput* _audio = nullptr;
    bool _backend_queued = false;
    bool _muted = false;
    // Counts the loads, so that a step queued for one file is not taken on the next.
    quint64 _loads = 0;
    int _skip_ms = SKIP_MS;
    BackStep _back_step;
    PedalPlayMode _play_mode = PedalPlayMode::Toggle;
    // Set while stopped and by a load, until the source plays at the chosen rate.
    bool _rate_stale = true;

    // The loaded DSS's WAV image and the buffer the player reads it through: they live
    // until the next load has replaced the player's source.
    QByteArray _wav_image;
    QBuffer* _wav_buffer = nullptr;
    // The running decode and a play asked for before it ended.
    WavImageLoader* _wav_thread = nullptr;
    bool _play_when_loaded = false;
    // "Chargement…" while the decode runs.
    QLabel* _loading_lbl = nullptr;
};

} // namespace orvalis
