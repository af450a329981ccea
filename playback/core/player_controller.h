#pragma once

#include "base/channel_choice.h"
#include "base/clock.h"
#include "base/pedal_action.h"
#include "base/playback_state.h"
#include "playback/core/audio_output.h"
#include "playback/core/back_step.h"
#include "playback/core/playback_engine.h"
#include "playback/core/playback_failure.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace orvalis {

// What the player does and what every control asks of it, without a widget: it owns the
// engine and its output (with the fall back to the default device), the six speeds, the
// volume and mute, the skip and the back-step on resume, and one reducer for the presses
// and releases of the pedal and the global shortcut keys (toggle or hold play, the winds
// while rewind or forward is held). The panel, the menus, the media controls and the
// remote only show its state and send it intents. Time comes from the clock it is given.
//
// The audio output takes a good part of the start-up time, so the engine is made by
// prepare() (the panel asks once it is painted) or by the first intent that needs it;
// volume, mute, speed and the sound options chosen before then apply to it.
class PlayerController : public QObject {
    Q_OBJECT

public:
    // A held rewind or forward moves by this much at each tick.
    static constexpr int WIND_STEP_MS = 500;
    static constexpr int WIND_TICK_MS = 100;
    // A key tapped skips once; held this long, it winds as the pedal does until let go.
    static constexpr int HOLD_AFTER_MS = 400;
    // The skip while the settings do not say otherwise.
    static constexpr int DEFAULT_SKIP_MS = 3000;
    // The remote's back-step goes back by the resume step, or by this when none is set.
    static constexpr int MIN_BACK_STEP_MS = 1000;
    static constexpr std::array<double, 6> SPEEDS{0.5, 0.75, 1.0, 1.25, 1.5, 2.0};
    static constexpr int INITIAL_SPEED = 2;

    // Where a press comes from. A pedal winds from its press; a key skips at once and winds
    // only once held. Each keeps its own keys down, so a repeated press or a release of a
    // key never pressed does nothing.
    enum class InputSource { Pedal, Shortcut };

    // Makes the outputs the engine plays on: for a device (empty for the default).
    using OutputFactory = std::function<std::unique_ptr<AudioOutput>(const QByteArray& device)>;

    // `clock` null: the system's.
    explicit PlayerController(OutputFactory outputs, std::unique_ptr<Clock> clock = nullptr,
                              QObject* parent = nullptr);
    ~PlayerController() override;

    // Time from `clock` from now on (null: the system's); the holds under way are dropped.
    void set_clock(std::unique_ptr<Clock> clock);
    // Makes the engine and its output if not made yet.
    void prepare();
    bool has_engine() const { return _engine != nullptr; }
    // The engine, made on the first call.
    PlaybackEngine* engine();

    PlaybackState playback_state() const;
    // Milliseconds; 0 before the engine exists.
    qint64 position() const;
    // The loaded file's length; 0 before it is known.
    qint64 duration() const;
    // One of SPEEDS, and its index there.
    int speed_index() const { return _speed; }
    double rate() const { return SPEEDS[static_cast<std::size_t>(_speed)]; }
    // 0 to 100.
    int volume() const { return _volume; }
    bool is_muted() const { return _muted; }
    // Why the loaded file does not play; none while it plays or can.
    std::optional<PlaybackFailure> failure() const { return _failure; }
    // A file is loaded and still being opened.
    bool is_loading() const;
    // The loaded file opened (it can play), or is still opening.
    bool can_play() const;
    int skip_ms() const { return _skip_ms; }
    PedalPlayMode pedal_play_mode() const { return _play_mode; }
    ChannelChoice channel_choice() const { return _channels; }
    double boost_db() const { return _boost_db; }
    // The output device chosen; empty for the system default.
    QByteArray output_device() const { return _device; }

signals:
    void state_changed(orvalis::PlaybackState state);
    // As the engine tells it while playing, and after each move.
    void position_changed(qint64 position);
    void duration_changed(qint64 duration);
    // The position was moved (skip, seek, wind, back-step), not by playing on.
    void position_jumped(qint64 position);
    void rate_changed(double rate);
    void volume_changed(int volume);
    void muted_changed(bool muted);
    // A file was loaded (its path) or the player emptied (an empty path).
    void source_changed(const QString& path);
    // The loaded file cannot be played; told once per load, after the load returned.
    void failed(const orvalis::PlaybackFailure& failure);
    // The chosen output device is not there (or went away): the default plays instead.
    void output_fell_back(const QString& device);
    void skip_changed(int ms);
    // The fourth pedal, or its key: the window's command, not the player's.
    void finish_next_requested();

public slots:
    void load_file(const QString& path);
    // The same, told whether the path names a regular file (asked beside the GUI thread,
    // which a share that does not answer would hold): only a regular file is opened.
    void load_checked_file(const QString& path, bool regular);
    void unload();
    void toggle_play();
    // Play and pause as toggle_play would, each only when it changes something.
    void play();
    void pause();
    void stop_playback();
    // Milliseconds, held within the file.
    void set_position(qint64 position);
    // A fraction of the file's length; nothing while it is not known.
    void seek_fraction(double fraction);
    void skip_back();
    void skip_forward();
    void goto_start();
    void goto_end();
    // Back by the resume step (at least MIN_BACK_STEP_MS), as a resume would go.
    void step_back();
    // The nearest of the six speeds.
    void set_rate(double rate);
    void set_speed_index(int index);
    void speed_up();
    void speed_down();
    // Held within 0 to 100.
    void set_volume(int volume);
    void volume_up();
    void volume_down();
    void toggle_mute();
    // DEFAULT_SKIP_MS when not positive.
    void set_skip_ms(int ms);
    // How far back a resume after a pause goes, and whether long pauses add to it.
    void set_back_step(int ms, bool grows);
    void set_pedal_play_mode(orvalis::PedalPlayMode mode);
    // Which side of a stereo file is heard, and how much it is raised (0 to +12 dB).
    void set_channel_choice(orvalis::ChannelChoice choice);
    void set_boost_db(double db);
    // Plays on this device from now on; empty for the system default.
    void set_output_device(const QByteArray& device);

    // A pedal or a key went down or up.
    void press(orvalis::PlayerController::InputSource source, orvalis::PedalAction action);
    void release(orvalis::PlayerController::InputSource source, orvalis::PedalAction action);
    // Every key of `source` let go (its keys stop being watched).
    void release_all(orvalis::PlayerController::InputSource source);

private:
    using Key = std::pair<InputSource, PedalAction>;

    void _make_timers();

    std::unique_ptr<AudioOutput> _make_output();
    void _on_output_lost();
    bool _output_fell_back() const;
    bool _playing() const;
    void _jump_to(qint64 position);
    // Playing again after a pause, from a little earlier; from a stop, where it stands.
    void _resume();
    void _pause();
    void _play_pressed();
    void _play_released();
    // A wind held by one more (or one less) holder: a pedal, or a key held long enough.
    void _wind_held(PedalAction action);
    void _wind_let_go(PedalAction action);
    void _wind_tick(PedalAction action);
    // The key whose hold timer runs, or that winds now, is let go.
    void _end_key_hold();
    bool _play_held() const;
    void _on_state_changed(PlaybackEngine::State state);
    void _on_failed(const PlaybackFailure& failure);

    OutputFactory _outputs;
    std::unique_ptr<Clock> _clock;
    PlaybackEngine* _engine = nullptr;
    QByteArray _device;
    ChannelChoice _channels = ChannelChoice::Both;
    double _boost_db = 0.0;
    int _volume = 100;
    bool _muted = false;
    int _speed = INITIAL_SPEED;
    int _skip_ms = DEFAULT_SKIP_MS;
    BackStep _back_step;
    PedalPlayMode _play_mode = PedalPlayMode::Toggle;
    std::optional<PlaybackFailure> _failure;
    // The fall back to the default device has been told for the present output.
    bool _fallback_told = false;
    // Counts the loads, so that a failure told for one file is not told on the next.
    quint64 _loads = 0;

    // Keys and pedals down now.
    std::set<Key> _down;
    // How many hold each wind (rewind, forward), and their ticks.
    int _rewind_holders = 0;
    int _forward_holders = 0;
    std::unique_ptr<Clock::Timer> _rewind_timer;
    std::unique_ptr<Clock::Timer> _forward_timer;
    // The back or forward key held now (one at a time, as one foot on the pedals), whether
    // it winds yet, and the timer after which it does.
    std::optional<PedalAction> _key_held;
    bool _key_winds = false;
    std::unique_ptr<Clock::Timer> _key_hold_timer;
};

} // namespace orvalis
