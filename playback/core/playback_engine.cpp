/*
 * Plays one file at a time by steering a decode worker, a shared queue of frames and an audio
 * output from the engine's own thread. A request is written into the shared state under its lock
 * and the worker is woken; answers come back as relayed signals carrying a number that tells stale
 * ones apart. Loading and unloading raise both the load count and the generation, a seek only the
 * generation, so news of an opening survives a seek and news of an end does not. While it plays, a
 * timer compares the queue with the output's delay to tell the position and find the end.
 */
#include "playback/core/playback_engine.h"

#include "playback/core/decode_worker.h"
#include "playback/core/engine_shared.h"
#include "playback/core/length_worker.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

PlaybackEngine::PlaybackEngine(std::unique_ptr<AudioOutput> output, QObject* parent)
    : QObject(parent), _shared(std::make_shared<EngineShared>()), _output(std::move(output)) {
    qRegisterMetaType<PlaybackFailure>();
    // 250 ms is a quarter of RATE: at 48,000 frames a second, for example, it would be 12,000
    // frames. The product is formed in 64 bits before the division.
    _shared->queue_frames = std::int64_t(AudioOutput::RATE) * QUEUE_MS / 1000;
    _timer = new QTimer(this);
    _timer->setInterval(POSITION_INTERVAL_MS);
    // Qt's default coarse timer may be off by 5 percent of its interval.
    _timer->setTimerType(Qt::PreciseTimer);
    connect(_timer, &QTimer::timeout, this, &PlaybackEngine::_tick);
    _worker = new DecodeWorker(_shared);
    WorkerThread::relay(
        _worker, &DecodeWorker::opened, this,
        [this](quint64 load, qint64 length, int rate) { _on_opened(load, length, rate); });
    // A failure to open counts only for the file still wanted: a late one, from a file replaced
    // meanwhile, would put the new one in Failed.
    WorkerThread::relay(_worker, &DecodeWorker::open_failed, this,
                        [this](quint64 load, const PlaybackFailure& failure) {
                            if (_is_current(load))
                                _fail(failure);
                        });
    WorkerThread::relay(
        _worker, &DecodeWorker::ended, this,
        [this](quint64 generation, qint64 end_ms, const std::optional<PlaybackFailure>& failure) {
            _on_ended(generation, end_ms, failure);
        });
    // Started after the relays are in place, so that no news comes before anyone listens.
    _worker->start(QThread::HighPriority);
    // The output gets ready while nothing plays yet: the first play is then heard at once.
    if (_output)
        _output->prepare(_shared.get());
}

PlaybackEngine::~PlaybackEngine() {
    // The output first: its thread stops taking frames from the shared queue.
    _output.reset();
    WorkerThread::retire(std::exchange(_length, nullptr), 0);
    // Only the decode worker is given time to finish; the pointers are emptied first, so nothing
    // here can reach a worker on its way out.
    WorkerThread::retire(std::exchange(_worker, nullptr), WORKER_WAIT_MS);
}

// The order matters: the counters are raised before _measure() reads the load number, and the path
// is set before _forget_source() emits signals, whose receivers may ask for source().
void PlaybackEngine::load(const QString& path) {
    _timer->stop();
    if (_output && _output->is_open())
        _output->set_paused(true);
    else if (_output)
        _output->prepare(_shared.get()); // again, if the server was not there before
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        _generation = ++_shared->generation;
        ++_shared->loads;
        _shared->load = path;
        _shared->unload = false;
        // A seek not taken yet was meant for the file before.
        _shared->seek.reset();
        _shared->keep_going = false;
        _shared->swap_pending = false;
        _shared->queue.reset(_shared->queue.channels(), 0.0);
        _shared->mix.reset();
        _shared->wake.notify_all();
    }
    _flush_output();
    _path = path;
    // Cleared before the new file opens, or _on_opened() would give it the length of the last one.
    _measured_ms = 0;
    _measure(path);
    _forget_source(Phase::Loading);
}

void PlaybackEngine::_forget_source(Phase phase) {
    _drained_at.reset();
    _failure.reset();
    _end_failure.reset();
    // A rate of 0 is what marks the file as not open: is_ready() turns false, seek() stores the
    // place instead of sending it, and the live position falls back to _still_ms.
    _source_rate = 0;
    _still_ms = 0;
    if (_duration != 0) {
        _duration = 0;
        emit duration_changed(0);
    }
    _set_phase(phase);
    _emit_position();
}

void PlaybackEngine::_flush_output() {
    if (_output && _output->is_open())
        _output->flush();
    // Locked only after the flush: the output takes its own lock and then this one, so flushing
    // with this one held could deadlock. hold is lowered even when no output is open.
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->hold = false;
}

void PlaybackEngine::unload() {
    _timer->stop();
    if (_output && _output->is_open()) {
        _output->set_paused(true);
        _output->flush();
    }
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        _generation = ++_shared->generation;
        ++_shared->loads;
        _shared->load.reset();
        _shared->unload = true;
        _shared->seek.reset();
        _shared->keep_going = false;
        _shared->swap_pending = false;
        _shared->queue.reset(_shared->queue.channels(), 0.0);
        _shared->wake.notify_all();
    }
    _path.clear();
    // Its result would be refused anyway, the load count having moved on.
    WorkerThread::retire(std::exchange(_length, nullptr), 0);
    _forget_source(Phase::Empty);
}

void PlaybackEngine::_measure(const QString& path) {
    // A measuring still running is given up: it ends by itself.
    WorkerThread::retire(std::exchange(_length, nullptr), 0);
    quint64 load = 0;
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        load = _shared->loads;
    }
    _length = new LengthWorker(path, load);
    WorkerThread::relay(_length, &LengthWorker::measured, this, [this](quint64 of, qint64 ms) {
        {
            const std::lock_guard<std::mutex> guard(_shared->lock);
            // Refuses the length of a file that has been replaced or unloaded since.
            if (of != _shared->loads)
                return;
        }
        _measured_ms = ms;
        // Before the file is open the length only waits in _measured_ms for _on_opened().
        // Afterwards it corrects the header's: 60,000 ms announced and 61,250 measured makes the
        // duration 61,250, and tells it. A measure of 0 changes nothing.
        if (is_ready() && ms > 0 && ms != _duration) {
            _duration = ms;
            emit duration_changed(_duration);
        }
    });
    // Below the decode worker's priority, since that one has to keep the queue filled.
    _length->start(QThread::LowPriority);
}

bool PlaybackEngine::_is_current(quint64 load) const {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    return load == _shared->loads;
}

void PlaybackEngine::_on_opened(quint64 load, qint64 length, int rate) {
    if (!_is_current(load))
        return;
    // Set first: the seek at the end needs the rate to turn milliseconds into samples.
    _source_rate = rate;
    // The measured length, once known, is the file's; until then what its header says.
    _duration = _measured_ms > 0 ? _measured_ms : std::max<qint64>(0, length);
    // Played or paused meanwhile, it stays so.
    if (_phase == Phase::Loading || _phase == Phase::Seeking)
        _set_phase(Phase::Ready);
    emit duration_changed(_duration);
    emit ready();
    // The place asked while it opened.
    if (_still_ms > 0)
        seek(_still_ms);
}

void PlaybackEngine::_on_ended(quint64 generation, qint64 end_ms,
                               const std::optional<PlaybackFailure>& failure) {
    // Compared without the lock: _generation is this thread's own copy. An end reached before the
    // last seek no longer counts.
    if (generation != _generation)
        return;
    // A file whose length nobody knew gets it from where decoding ended.
    if (_duration <= 0 && end_ms > 0) {
        _duration = end_ms;
        emit duration_changed(_duration);
    }
    // Only kept for now: the queue may still hold sound to be heard before _tick() tells the
    // failure.
    if (failure)
        _end_failure = failure;
}

void PlaybackEngine::_fail(const PlaybackFailure& failure) {
    // Stored before the phase changes, since a receiver of phase_changed may ask failure() at
    // once.
    _failure = failure;
    _timer->stop();
    if (_output && _output->is_open())
        _output->set_paused(true);
    _set_phase(Phase::Failed);
    emit failed(failure);
}

// On false the engine is already in Failed and the failure told; the caller has only to return.
bool PlaybackEngine::_ensure_output() {
    if (_output && _output->is_open())
        return true;
    QString error;
    if (_output && _output->open(_shared.get(), &error))
        return true;
    _fail(PlaybackFailure{PlaybackFailure::Kind::NoOutput, 0, error});
    return false;
}

void PlaybackEngine::set_output(std::unique_ptr<AudioOutput> output) {
    // Read while the old output is still there: the position depends on its delay.
    const qint64 at = position();
    const State was = state();
    _output = std::move(output);
    _shared->output_drops = false;
    if (_output)
        _output->prepare(_shared.get());
    if (_output && (was != State::Stopped || _output->is_open())) {
        if (!_ensure_output())
            return;
    }
    if (was == State::Playing) {
        seek(at);
        _output->set_paused(false);
    }
}

void PlaybackEngine::play() {
    if (_path.isEmpty() || _phase == Phase::Failed || _phase == Phase::Playing)
        return;
    // The seek leaves Ended for Ready and has the worker decode from the start again.
    if (_phase == Phase::Ended)
        seek(0);
    if (!_ensure_output())
        return;
    _output->set_paused(false);
    _set_phase(Phase::Playing);
    _timer->start();
}

void PlaybackEngine::pause() {
    if (_phase != Phase::Playing) {
        // Nothing sounds yet, so the phase alone changes; _on_opened() then leaves it Paused.
        if (!_path.isEmpty() &&
            (_phase == Phase::Loading || _phase == Phase::Seeking || _phase == Phase::Ready))
            _set_phase(Phase::Paused);
        return;
    }
    // Taken before the phase changes, because position() answers with _still_ms from then on.
    _still_ms = _live_position();
    if (_output)
        _output->set_paused(true);
    _timer->stop();
    _set_phase(Phase::Paused);
    _emit_position();
}

void PlaybackEngine::stop() {
    if (_output && _output->is_open())
        _output->set_paused(true);
    _timer->stop();
    // Already stopped at 0, there is nothing to seek and the worker is left alone. An ended file
    // is stopped too, but stands at its length, so it does go back.
    if (!_path.isEmpty() && _phase != Phase::Failed &&
        (_still_ms != 0 || state() != State::Stopped))
        seek(0);
    // Back to the start: before the file is open, a place asked like any other.
    if (_phase == Phase::Playing || _phase == Phase::Paused)
        _set_phase(_source_rate > 0 ? Phase::Ready : Phase::Seeking);
}

void PlaybackEngine::seek(qint64 ms) {
    ms = std::max<qint64>(0, ms);
    if (_path.isEmpty() || _phase == Phase::Failed)
        return;
    if (_source_rate <= 0) {
        // Not open yet: taken once it is.
        _still_ms = ms;
        // Playing and Paused are kept as they are, and go on from this place once the file is
        // open.
        if (_phase == Phase::Loading)
            _set_phase(Phase::Seeking);
        _emit_position();
        return;
    }
    // Rounded to the nearest sample: 1,500 ms at 44,100 Hz is sample 66,150.
    seek_sample(std::llround(static_cast<double>(ms) * _source_rate / 1000.0));
}

void PlaybackEngine::seek_sample(qint64 sample) {
    if (_path.isEmpty() || _phase == Phase::Failed)
        return;
    sample = std::max<qint64>(0, sample);
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        _generation = ++_shared->generation;
        _shared->seek = sample;
        _shared->swap_pending = false;
        // A speed asked before and not taken yet is made from the place sought.
        _shared->rate_from = static_cast<double>(sample);
        // The empty queue counts from the sought sample, so a position read before the first new
        // frame is already right.
        _shared->queue.reset(_shared->queue.channels(), static_cast<double>(sample));
        _shared->mix.reset();
        _shared->starved = false;
        _shared->hold = _output && _output->is_open();
        _shared->wake.notify_all();
    }
    _flush_output();
    // A seek made while the last frames sound calls off the end that was due.
    _drained_at.reset();
    _end_failure.reset();
    // Rounded down: seek(1) at 44,100 Hz goes to sample 44, which is told as 0 ms.
    _still_ms = _source_rate > 0 ? sample * 1000 / _source_rate : 0;
    if (_phase == Phase::Ended)
        _set_phase(Phase::Ready);
    _emit_position();
}

void PlaybackEngine::set_rate(double rate) {
    // Written as a negation so that NaN is refused along with zero and negative speeds.
    if (!(rate > 0.0) || rate == _rate)
        return;
    _rate = rate;
    // Asked before the lock: the output takes its own lock, then the shared one.
    const qint64 delay = _output && _output->is_open() ? _output->delay_frames() : 0;
    const std::lock_guard<std::mutex> guard(_shared->lock);
    // The sample being heard, not the last one taken: with 48,000 frames consumed and 4,800 still
    // in the output, it is the source of frame 43,200. A negative delay counts as none.
    _shared->rate_from =
        _shared->queue.source_at(_shared->queue.consumed() - std::max<qint64>(0, delay));
    _shared->rate = rate;
    _shared->rate_changed = true;
    _shared->wake.notify_all();
}

// The mix settings live only in the shared mix; the engine keeps no copy, so the getters take the
// lock too.
void PlaybackEngine::set_volume(double volume) {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->mix.set_volume(volume);
}

void PlaybackEngine::set_muted(bool muted) {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->mix.set_muted(muted);
}

void PlaybackEngine::set_channels(ChannelChoice choice) {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->mix.set_channels(choice);
}

void PlaybackEngine::set_boost_db(double db) {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->mix.set_boost_db(db);
}

double PlaybackEngine::volume() const {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    return _shared->mix.volume();
}

bool PlaybackEngine::is_muted() const {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    return _shared->mix.muted();
}

ChannelChoice PlaybackEngine::channels() const {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    return _shared->mix.channels();
}

double PlaybackEngine::boost_db() const {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    return _shared->mix.boost_db();
}

qint64 PlaybackEngine::position() const {
    return _phase == Phase::Playing ? _live_position() : _still_ms;
}

qint64 PlaybackEngine::_live_position() const {
    if (_source_rate <= 0)
        return _still_ms;
    const qint64 delay = _output && _output->is_open() ? _output->delay_frames() : 0;
    double sample = 0.0;
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        sample = _shared->queue.source_at(_shared->queue.consumed() - std::max<qint64>(0, delay));
    }
    // Sample 88,200 at 44,100 Hz gives 2,000 ms. The cap below applies only once a length is
    // known.
    const auto ms = static_cast<qint64>(sample * 1000.0 / _source_rate);
    return _duration > 0 ? std::min(ms, _duration) : ms;
}

void PlaybackEngine::_emit_position() {
    const qint64 now = position();
    if (now != _told_ms) {
        // Noted before the signal, so a receiver that calls back in does not have the same place
        // told twice.
        _told_ms = now;
        emit position_changed(now);
    }
}

PlaybackEngine::State PlaybackEngine::_state_of(Phase phase) {
    // Each phase is listed and there is no default, so a compiler can warn when a new one is not
    // handled.
    switch (phase) {
    case Phase::Playing:
        return State::Playing;
    case Phase::Paused:
        return State::Paused;
    case Phase::Empty:
    case Phase::Loading:
    case Phase::Ready:
    case Phase::Seeking:
    case Phase::Ended:
    case Phase::Failed:
        break;
    }
    return State::Stopped;
}

void PlaybackEngine::_set_phase(Phase phase) {
    if (phase == _phase)
        return;
    const State was = state();
    _phase = phase;
    emit phase_changed(phase);
    // Loading to Ready, for example, changes the phase but not the state: both show as Stopped.
    if (state() != was)
        emit state_changed(state());
}

void PlaybackEngine::_tick() {
    if (_phase != Phase::Playing)
        return;
    bool drained = false;
    {
        const std::lock_guard<std::mutex> guard(_shared->lock);
        drained = _shared->queue.drained();
    }
    // The deadline is set once, at the first tick that finds the queue drained. At 48,000 frames a
    // second, 2,400 frames still held would put the end 50 ms later.
    if (drained && !_drained_at) {
        // What the output still holds is heard before the end is.
        const qint64 delay = _output ? _output->delay_frames() : 0;
        _drained_at =
            QDeadlineTimer(std::max<qint64>(0, delay) * 1000 / AudioOutput::RATE, Qt::PreciseTimer);
    }
    if (_drained_at && _drained_at->hasExpired()) {
        _drained_at.reset();
        _timer->stop();
        if (_output)
            _output->set_paused(true);
        // A stream that ended short fails where it ended.
        const std::optional<PlaybackFailure> cut = std::exchange(_end_failure, std::nullopt);
        // A cut file stays where its sound stopped; a whole one is put exactly at its length,
        // whatever the rounding gave.
        _still_ms = _live_position();
        if (_duration > 0 && !cut)
            _still_ms = _duration;
        _failure = cut;
        _set_phase(cut ? Phase::Failed : Phase::Ended);
        _emit_position();
        if (cut)
            emit failed(*cut);
        return;
    }
    _emit_position();
}

} // namespace orvalis
