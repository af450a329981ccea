/*
 * Turns commands, keys and pedals into calls on one PlaybackEngine, and keeps the settings that
 * outlive a file or precede the engine. prepare() makes that engine at first need and hands it
 * those settings. Held inputs are remembered in a set, so repeats and stray releases fall away;
 * counts of who holds rewind or forward start and stop the timers that wind by steps. A pause is
 * noted in the back-step, which says on resuming where to go back to. The engine's signals are
 * passed on, with failures and fallen-back devices told once.
 */
#include "playback/core/player_controller.h"

#include "playback/core/media_file.h"
#include "playback/core/output_mix.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace orvalis {

PlayerController::PlayerController(OutputFactory outputs, std::unique_ptr<Clock> clock,
                                   QObject* parent)
    : QObject(parent), _outputs(std::move(outputs)) {
    qRegisterMetaType<PlaybackFailure>();
    set_clock(std::move(clock));
}

PlayerController::~PlayerController() = default;

// A null clock means the system's. Whatever was held is forgotten with the old timers: the new
// ones start stopped, and a holder count left above zero would keep the next press from starting
// them.
void PlayerController::set_clock(std::unique_ptr<Clock> clock) {
    // The timers go before the clock that made them.
    _rewind_timer.reset();
    _forward_timer.reset();
    _key_hold_timer.reset();
    _down.clear();
    _rewind_holders = 0;
    _forward_holders = 0;
    _key_held.reset();
    _key_winds = false;
    _clock = clock ? std::move(clock) : std::make_unique<SystemClock>();
    // The back-step is given a plain pointer to the clock, so it has to be set again whenever
    // _clock is replaced.
    _back_step.set_clock([clock = _clock.get()] { return clock->now_ms(); });
    _make_timers();
}

void PlayerController::_make_timers() {
    _rewind_timer = _clock->make_timer(true, [this] { _wind_tick(PedalAction::Rewind); });
    _forward_timer = _clock->make_timer(true, [this] { _wind_tick(PedalAction::Forward); });
    // Fires once, when a key has been down for HOLD_AFTER_MS: the tap becomes a wind. _key_winds
    // records that a holder was counted, for _end_key_hold() to undo.
    _key_hold_timer = _clock->make_timer(false, [this] {
        if (!_key_held)
            return;
        _key_winds = true;
        _wind_held(*_key_held);
    });
}

void PlayerController::prepare() {
    if (_engine != nullptr)
        return;
    _engine = new PlaybackEngine(_make_output(), this);
    // The volume is kept here in percent and given to the engine as a fraction: 80 becomes 0.8.
    _engine->set_volume(_volume / 100.0);
    _engine->set_muted(_muted);
    _engine->set_channels(_channels);
    _engine->set_boost_db(_boost_db);
    _engine->set_rate(rate());
    connect(_engine, &PlaybackEngine::position_changed, this, &PlayerController::position_changed);
    connect(_engine, &PlaybackEngine::duration_changed, this, &PlayerController::duration_changed);
    connect(_engine, &PlaybackEngine::state_changed, this, &PlayerController::_on_state_changed);
    connect(_engine, &PlaybackEngine::failed, this, &PlayerController::_on_failed);
}

PlaybackEngine* PlayerController::engine() {
    prepare();
    return _engine;
}

std::unique_ptr<AudioOutput> PlayerController::_make_output() {
    std::unique_ptr<AudioOutput> output = _outputs(_device);
    // Without an output the engine can still load; playing then fails with NoOutput.
    if (!output)
        return output;
    // Told on the output's own thread; acted on here, if the controller is still there.
    QPointer<PlayerController> self(this);
    output->set_lost_handler([self] {
        // Queued on the application object, which outlives the controller in the usual order, so
        // that self is looked at on the main thread and not on the output's.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->_on_output_lost();
            },
            Qt::QueuedConnection);
    });
    return output;
}

bool PlayerController::_output_fell_back() const {
    return _engine != nullptr && _engine->output() != nullptr && _engine->output()->fell_back();
}

void PlayerController::_on_output_lost() {
    if (_engine == nullptr)
        return;
    // The default device from now on: the chosen one is what went away.
    const QString name = QString::fromUtf8(_device);
    _device.clear();
    // The loss is told here, so the next change to Playing must not tell it again.
    _fallback_told = true;
    _engine->set_output(_make_output());
    // Losing the default (a sound server that restarted) is no chosen device gone: the new
    // output takes the default again, and a server that stays away fails the next play.
    if (!name.isEmpty())
        emit output_fell_back(name);
}

void PlayerController::set_output_device(const QByteArray& device) {
    if (device == _device)
        return;
    _device = device;
    // With no engine yet the name is only kept; prepare() makes the first output from it.
    if (_engine == nullptr)
        return;
    _fallback_told = false;
    _engine->set_output(_make_output());
    // Some outputs may know at once that they fell back; otherwise _on_state_changed() looks again
    // when playing starts.
    if (_output_fell_back()) {
        _fallback_told = true;
        emit output_fell_back(QString::fromUtf8(device));
    }
}

void PlayerController::set_channel_choice(ChannelChoice choice) {
    _channels = choice;
    if (_engine != nullptr)
        _engine->set_channels(choice);
}

void PlayerController::set_boost_db(double db) {
    _boost_db = std::clamp(db, 0.0, OutputMix::MAX_BOOST_DB);
    if (_engine != nullptr)
        _engine->set_boost_db(_boost_db);
}

PlaybackState PlayerController::playback_state() const {
    if (_engine == nullptr)
        return PlaybackState::Stopped;
    switch (_engine->state()) {
    case PlaybackEngine::State::Playing:
        return PlaybackState::Playing;
    case PlaybackEngine::State::Paused:
        return PlaybackState::Paused;
    case PlaybackEngine::State::Stopped:
        break;
    }
    return PlaybackState::Stopped;
}

qint64 PlayerController::position() const {
    return _engine != nullptr ? _engine->position() : 0;
}

qint64 PlayerController::duration() const {
    return _engine != nullptr ? _engine->duration() : 0;
}

bool PlayerController::is_loading() const {
    // The failure has to be asked too: a file that could not be opened is never ready and would
    // seem to load for ever.
    return _engine != nullptr && !_engine->source().isEmpty() && !_engine->is_ready() &&
           !_engine->failure();
}

// A failure at the opening, or a file refused before it, makes this false. One that came after the
// file was open, such as a cut, leaves it true.
bool PlayerController::can_play() const {
    return !_failure || (_engine != nullptr && _engine->is_ready());
}

bool PlayerController::_playing() const {
    return _engine != nullptr && _engine->state() == PlaybackEngine::State::Playing;
}

void PlayerController::load_file(const QString& path) {
    load_checked_file(path, MediaFile::is_regular(path));
}

void PlayerController::load_checked_file(const QString& path, bool regular) {
    prepare();
    _back_step.reset();
    // Numbers the loads, so that a refusal waiting in the event loop is dropped if another file is
    // loaded or unloaded before it is told.
    ++_loads;
    _failure.reset();
    // Only a regular file goes to the engine, whose worker judges what it holds (a DSS Pro
    // among them, by its header): the GUI thread never reads a dictation's file, since a
    // stalled share would hang the window.
    if (!regular) {
        const PlaybackFailure failure{PlaybackFailure::Kind::NotAudio, 0, {}};
        // Kept before the signals below go out, so that their receivers already find can_play()
        // false.
        _failure = failure;
        _engine->unload();
        emit source_changed(path);
        // Told as the engine's failures are, after the load has returned.
        const quint64 load = _loads;
        QTimer::singleShot(0, this, [this, load, failure] {
            if (load == _loads)
                emit failed(failure);
        });
        return;
    }
    _engine->load(path);
    emit source_changed(path);
}

void PlayerController::unload() {
    ++_loads;
    _failure.reset();
    if (_engine != nullptr)
        _engine->unload();
    emit source_changed(QString());
}

void PlayerController::toggle_play() {
    prepare();
    if (_playing())
        _pause();
    else
        _resume();
}

void PlayerController::play() {
    prepare();
    if (!_playing())
        _resume();
}

void PlayerController::pause() {
    prepare();
    if (_playing())
        _pause();
}

void PlayerController::_pause() {
    _engine->pause();
    _back_step.pause();
}

void PlayerController::_resume() {
    // Goes back only after a pause made by _pause() that still lasts. A rewind pauses the engine
    // directly and so brings no back-step. The reset that follows keeps the same pause from being
    // used twice.
    if (_back_step.is_paused() && _engine->state() == PlaybackEngine::State::Paused)
        _jump_to(_back_step.resume(_engine->position()));
    _back_step.reset();
    _engine->play();
}

void PlayerController::stop_playback() {
    _back_step.reset();
    if (_engine != nullptr)
        _engine->stop();
}

void PlayerController::_jump_to(qint64 position) {
    _engine->seek(position);
    // Told for each jump, even to the place where it already was, when position_changed stays
    // silent.
    emit position_jumped(position);
}

void PlayerController::set_position(qint64 position) {
    prepare();
    const qint64 length = _engine->duration();
    position = std::max<qint64>(position, 0);
    // Before the length is known only the start bounds it.
    _jump_to(length > 0 ? std::min(position, length) : position);
}

void PlayerController::seek_fraction(double fraction) {
    prepare();
    const qint64 length = _engine->duration();
    if (length <= 0)
        return;
    // The comparison sends NaN to 0 along with negative values. A fraction of 0.25 in a file of
    // 120,000 ms jumps to 30,000.
    const double clamped = fraction > 0.0 ? std::min(fraction, 1.0) : 0.0;
    _jump_to(static_cast<qint64>(clamped * static_cast<double>(length)));
}

void PlayerController::skip_back() {
    prepare();
    // Less than one skip from the start it stops at 0: from 1,200 ms with a skip of 3,000 the
    // difference is negative.
    _jump_to(std::max<qint64>(0, _engine->position() - _skip_ms));
}

void PlayerController::skip_forward() {
    prepare();
    const qint64 length = _engine->duration();
    _jump_to(length != 0 ? std::min(length, _engine->position() + _skip_ms) : 0);
}

void PlayerController::goto_start() {
    prepare();
    _jump_to(0);
}

void PlayerController::goto_end() {
    prepare();
    const qint64 length = _engine->duration();
    // With no length known there is no end to go to, and nothing moves.
    if (length != 0)
        _jump_to(length);
}

void PlayerController::step_back() {
    // The least step applies even when the back-step is set to nothing, so the command still
    // moves.
    const int step = std::max(_back_step.step_ms(), MIN_BACK_STEP_MS);
    set_position(std::max<qint64>(0, position() - step));
}

void PlayerController::set_rate(double wanted) {
    std::size_t nearest = 0;
    for (std::size_t i = 1; i < SPEEDS.size(); ++i) {
        // A strict comparison, so a tie keeps the earlier speed: between 1.0 and 1.5, a wanted 1.3
        // would give 1.5, but 1.25 would stay at 1.0.
        if (std::abs(SPEEDS[i] - wanted) < std::abs(SPEEDS[nearest] - wanted))
            nearest = i;
    }
    set_speed_index(static_cast<int>(nearest));
}

void PlayerController::set_speed_index(int index) {
    // The clamp lets speed_up() and speed_down() ask for one past either end: the index comes back
    // unchanged and nothing is told.
    index = std::clamp(index, 0, static_cast<int>(SPEEDS.size()) - 1);
    if (index == _speed)
        return;
    _speed = index;
    if (_engine != nullptr)
        _engine->set_rate(rate());
    emit rate_changed(rate());
}

void PlayerController::speed_up() {
    set_speed_index(_speed + 1);
}

void PlayerController::speed_down() {
    set_speed_index(_speed - 1);
}

void PlayerController::set_volume(int volume) {
    // From 95, volume_up() asks for 105 and gets 100; asked again, it changes nothing and tells
    // nothing.
    volume = std::clamp(volume, 0, 100);
    if (volume == _volume)
        return;
    _volume = volume;
    if (_engine != nullptr)
        _engine->set_volume(volume / 100.0);
    emit volume_changed(volume);
}

void PlayerController::volume_up() {
    set_volume(_volume + 10);
}

void PlayerController::volume_down() {
    set_volume(_volume - 10);
}

// Muting leaves _volume alone, so the same level is there when the sound returns.
void PlayerController::toggle_mute() {
    _muted = !_muted;
    if (_engine != nullptr)
        _engine->set_muted(_muted);
    emit muted_changed(_muted);
}

void PlayerController::set_skip_ms(int ms) {
    // Zero or less asks for the default.
    const int skip = ms > 0 ? ms : DEFAULT_SKIP_MS;
    if (skip == _skip_ms)
        return;
    _skip_ms = skip;
    emit skip_changed(skip);
}

void PlayerController::set_back_step(int ms, bool grows) {
    _back_step.set_step(ms, grows);
}

void PlayerController::set_pedal_play_mode(PedalPlayMode mode) {
    _play_mode = mode;
}

void PlayerController::press(InputSource source, PedalAction action) {
    // A key is the pair of source and action, so a pedal and a keyboard may hold the same action
    // side by side, each with its own release.
    if (!_down.insert({source, action}).second)
        return; // a key the desktop repeats while held
    switch (action) {
    case PedalAction::Play:
        _play_pressed();
        break;
    case PedalAction::Rewind:
    case PedalAction::Forward:
        // A pedal winds from the moment it goes down. A key skips once at first and winds only if
        // it is still held later.
        if (source == InputSource::Pedal) {
            _wind_held(action);
            break;
        }
        // One key held at a time, as one foot on the pedals.
        if (_key_held)
            _end_key_hold();
        if (action == PedalAction::Rewind)
            skip_back();
        else
            skip_forward();
        _key_held = action;
        _key_winds = false;
        _key_hold_timer->start(HOLD_AFTER_MS);
        break;
    case PedalAction::FinishNext:
        emit finish_next_requested();
        break;
    }
}

void PlayerController::release(InputSource source, PedalAction action) {
    // A release with no press on record is ignored, as after release_all() or a change of clock.
    // Without this the holder counts could fall below zero.
    if (_down.erase({source, action}) == 0)
        return;
    switch (action) {
    case PedalAction::Play:
        _play_released();
        break;
    case PedalAction::Rewind:
    case PedalAction::Forward:
        if (source == InputSource::Pedal)
            _wind_let_go(action);
        else if (_key_held && *_key_held == action)
            _end_key_hold();
        break;
    case PedalAction::FinishNext:
        break;
    }
}

void PlayerController::release_all(InputSource source) {
    // Collected first, because release() erases from _down and would upset a loop running over it.
    std::set<Key> down;
    for (const Key& key : _down) {
        if (key.first == source)
            down.insert(key);
    }
    for (const Key& key : down)
        release(key.first, key.second);
}

bool PlayerController::_play_held() const {
    return std::any_of(_down.begin(), _down.end(),
                       [](const Key& key) { return key.second == PedalAction::Play; });
}

void PlayerController::_play_pressed() {
    if (_play_mode == PedalPlayMode::Toggle) {
        toggle_play();
        return;
    }
    play();
}

void PlayerController::_play_released() {
    // Held to play: it plays on while another holds play.
    if (_play_mode == PedalPlayMode::Hold && !_play_held())
        pause();
}

void PlayerController::_wind_held(PedalAction action) {
    if (action == PedalAction::Rewind) {
        // A pedal and a key may hold rewind together: the first starts the timer, and only the
        // last to let go stops it.
        if (_rewind_holders++ > 0)
            return;
        prepare();
        // Rewinding silences the engine while it steps back; winding forward leaves it playing
        // between the jumps.
        _engine->pause();
        _rewind_timer->start(WIND_TICK_MS);
    } else {
        if (_forward_holders++ > 0)
            return;
        _forward_timer->start(WIND_TICK_MS);
    }
}

void PlayerController::_wind_let_go(PedalAction action) {
    if (action == PedalAction::Forward) {
        if (--_forward_holders == 0)
            _forward_timer->stop();
        return;
    }
    if (--_rewind_holders > 0)
        return;
    _rewind_timer->stop();
    // Held to play, nothing plays with the play pedal up.
    if (_play_mode == PedalPlayMode::Hold && !_play_held())
        return;
    prepare();
    // The rewind has moved back already: no back-step on top.
    _back_step.reset();
    _engine->play();
}

void PlayerController::_wind_tick(PedalAction action) {
    prepare();
    if (action == PedalAction::Rewind) {
        // Each jump moves the position the next tick starts from, so the steps add up: with steps
        // of 500 ms, 10,000 becomes 9,500 and then 9,000.
        _jump_to(std::max<qint64>(0, _engine->position() - WIND_STEP_MS));
        return;
    }
    const qint64 length = _engine->duration();
    const qint64 target = _engine->position() + WIND_STEP_MS;
    _jump_to(length != 0 ? std::min(length, target) : 0);
}

void PlayerController::_end_key_hold() {
    _key_hold_timer->stop();
    // _key_held must be set here; both callers check it first. It is copied before being cleared,
    // for the call below.
    const PedalAction action = *_key_held;
    _key_held.reset();
    // A short tap never became a holder, so letting go must not lower the count, nor start playing
    // as the end of a rewind does.
    if (std::exchange(_key_winds, false))
        _wind_let_go(action);
}

void PlayerController::_on_state_changed(PlaybackEngine::State state) {
    // The end of the file, or a failure, stops it as the stop command does.
    if (state == PlaybackEngine::State::Stopped)
        _back_step.reset();
    // The output opens at the first play: only then is it known whether the chosen device
    // was there.
    if (state == PlaybackEngine::State::Playing && !_fallback_told && _output_fell_back()) {
        // Set before the signal, and kept until another device is chosen, so each choice is told
        // about once.
        _fallback_told = true;
        emit output_fell_back(QString::fromUtf8(_device));
    }
    emit state_changed(playback_state());
}

void PlayerController::_on_failed(const PlaybackFailure& failure) {
    // The first one of a load is what the file is told by.
    if (_failure)
        return;
    // Stays until the next load or unload clears it; can_play() relies on it.
    _failure = failure;
    emit failed(failure);
}

} // namespace orvalis
