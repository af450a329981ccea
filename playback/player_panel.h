#pragma once

#include "base/channel_choice.h"
#include "base/pedal_action.h"
#include "base/playback_state.h"
#include "playback/back_step.h"
#include "playback/playback_engine.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;

namespace orvalis {

class WaveformWidget;

// Skip step of skip_back and skip_forward, in milliseconds, while the setting
// pedal.skip_ms does not say otherwise.
constexpr int SKIP_MS = 3000;

// The strip along the bottom of the main window that plays one dictation: waveform,
// position row, transport and speed controls, pedal status. Every playback command of
// the program ends in one of its operations.
//
// The audio output takes a good part of the start-up time, so the engine and its output
// are made once the panel has first been painted, or earlier by the first operation that
// needs them; volume, mute, speed and the sound options chosen before then apply to them.
class PlayerPanel : public QWidget {
    Q_OBJECT

public:
    // The pedals move by this much at each tick of their timers while held.
    static constexpr int PEDAL_STEP_MS = 500;
    static constexpr int PEDAL_TICK_MS = 100;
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
    // The player engine and its output, made on the first call if the panel has not been
    // painted yet.
    PlaybackEngine* engine();
    bool has_media_backend() const { return _engine != nullptr; }
    // What the panel shows while the loaded file cannot be played; empty otherwise.
    QString failure() const;
    // The loaded file is still being opened.
    bool is_loading() const;
    ChannelChoice channel_choice() const { return _channels; }
    double boost_db() const { return _boost_db; }
    // The output device chosen (an id of Qt Multimedia's), empty for the system default.
    QByteArray output_device() const { return _device; }
    // Makes the engine's outputs: the application's device output unless a test gives its
    // own. Taken by the engine when it is made, and again when the device changes.
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(const QByteArray& device)>;
    void set_output_factory(OutputFactory factory) { _output_factory = std::move(factory); }
    PlaybackState playback_state() const;
    // The loaded file's length in milliseconds; 0 before it is known.
    qint64 duration() const;
    // The speed chosen, one of the six.
    double rate() const;

signals:
    // The panel's own volume slider moved, by the user or by volume_up / volume_down;
    // set_volume does not report.
    void volume_changed(int value);
    // The player could not play the loaded file; the text is the one the panel shows.
    void playback_failed(const QString& message);
    // The chosen output device is not there (or went away): the default plays instead.
    void output_fell_back(const QString& device);
    // For the remote controls: what the player does, whatever asked for it.
    void playback_state_changed(orvalis::PlaybackState state);
    void duration_changed(qint64 duration);
    void rate_changed(double rate);
    // The position was moved (skip, seek, pedal tick, back-step), not by playing on.
    void position_jumped(qint64 position);

public slots:
    void load_file(const QString& path);
    // The same, told whether the path names a regular file (asked beside the GUI thread,
    // which a share that does not answer would hold).
    void load_checked_file(const QString& path, bool regular);
    void unload();
    void toggle_play();
    // Play and pause as toggle_play would, each only when it changes something.
    void play();
    void pause();
    // Milliseconds, held within the file.
    void set_position(qint64 position);
    // The nearest of the six speeds.
    void set_rate(double rate);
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
    // Which side of a stereo file is heard, and how much it is raised (0 to +12 dB).
    void set_channel_choice(orvalis::ChannelChoice choice);
    void set_boost_db(double db);
    // Plays on this device from now on; empty for the system default.
    void set_output_device(const QByteArray& device);
    void set_pedal_status(bool connected, const QString& msg);
    // Repaints what paints from the palette (the waveform); the rest follows the
    // application's style sheet.
    void apply_theme();
    // The foot pedal's actions.
    void pedal_pressed(orvalis::PedalAction action);
    void pedal_released(orvalis::PedalAction action);

protected:
    void paintEvent(QPaintEvent* event) override;
    // Fades a transport button while it is disabled.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _ensure_backend();
    void _jump_to(qint64 position);
    // Playing again after a pause, from a little earlier; from a stop, where it stands.
    void _resume();
    void _pause();
    void _build_ui();
    void _connect_signals();
    QPushButton* _mk_btn(const QString& glyph, const QString& tip, void (PlayerPanel::*op)());
    void _update_skip_tooltips();

    void _do_rewind();
    void _do_forward();
    void _on_position_changed(qint64 position);
    void _on_duration_changed(qint64 duration);
    // Both time labels as wide as the loaded file's longest time text.
    void _fit_time_labels(qint64 duration);
    void _on_state_changed(PlaybackEngine::State state);
    void _on_failed(const PlaybackFailure& failure);
    // Shows the failure in the panel, with FFmpeg's own words as its tooltip, and reports it.
    void _show_failure(const QString& message, const QString& detail = QString());
    std::unique_ptr<AudioOutput> _make_output();
    void _on_output_lost();
    bool _output_fell_back() const;
    bool _playing() const;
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

    PlaybackEngine* _engine = nullptr;
    OutputFactory _output_factory;
    QByteArray _device;
    ChannelChoice _channels = ChannelChoice::Both;
    double _boost_db = 0.0;
    // The fall back to the default device has been told for the present output.
    bool _fallback_told = false;
    bool _backend_queued = false;
    bool _muted = false;
    // Counts the loads, so that a step queued for one file is not taken on the next.
    quint64 _loads = 0;
    int _skip_ms = SKIP_MS;
    BackStep _back_step;
    PedalPlayMode _play_mode = PedalPlayMode::Toggle;
    // The play pedal is down; what the rewind pedal's release does in hold mode.
    bool _play_held = false;
};

} // namespace orvalis
