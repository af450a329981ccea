#pragma once

#include "base/channel_choice.h"
#include "playback/core/audio_output.h"
#include "playback/core/playback_failure.h"

#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

class QTimer;

namespace orvalis {

class DecodeWorker;
class LengthWorker;
struct EngineShared;

// The player: one file decoded through FFmpeg on a worker into a short queue of frames,
// stretched to the chosen speed with its pitch kept, and played through an output it is
// given. Seeks are exact to the sample; the position is the sample the loudspeaker plays
// (what the output has taken less what it still holds). Everything here is called on the
// thread that made the engine; the signals come on it too.
class PlaybackEngine : public QObject {
    Q_OBJECT

public:
    // Where the engine is with its file; every other view of it (state(), reached_end(),
    // failure()) is read from this one.
    enum class Phase {
        Empty,   // nothing loaded
        Loading, // the worker opens the file, nothing asked of it yet
        Ready,   // open and stopped: at its start, or where a stop or a seek left it
        // The output plays. Asked while the file opens, it plays silence until the first
        // frames come.
        Playing,
        Paused, // also asked while the file opens
        // A place asked while the file opens: sought once it is open, then Ready.
        Seeking,
        Ended,  // played to its end; the next play starts over
        Failed, // cannot play (failure() says why) until the next load
    };
    Q_ENUM(Phase)
    // The transport as a player shows it: Playing, Paused, or Stopped for every other phase.
    enum class State { Stopped, Playing, Paused };
    Q_ENUM(State)

    // How often the position is told while playing; nothing is told while paused.
    static constexpr int POSITION_INTERVAL_MS = 40;
    // The queue the worker keeps filled ahead of the output, in milliseconds.
    static constexpr int QUEUE_MS = 250;
    // How long a worker stuck in a read is waited for when the engine goes.
    static constexpr unsigned long WORKER_WAIT_MS = 1000;

    explicit PlaybackEngine(std::unique_ptr<AudioOutput> output, QObject* parent = nullptr);
    ~PlaybackEngine() override;

    // Opens the file on the worker, stopped at its start; duration_changed follows, or
    // failed when it cannot play.
    void load(const QString& path);
    void unload();
    void play();
    // Pauses what plays, or what is to play once the file is open; an ended or a failed
    // file stays as it is.
    void pause();
    // Stopped at the start.
    void stop();
    void seek(qint64 ms);
    // Exact sample of the file, at its own rate (seek(ms) rounds to it).
    void seek_sample(qint64 sample);
    void set_rate(double rate);
    void set_volume(double volume);
    void set_muted(bool muted);
    void set_channels(ChannelChoice choice);
    void set_boost_db(double db);
    // Another output (a device chosen, or one gone): playing goes on there from where it was.
    void set_output(std::unique_ptr<AudioOutput> output);

    Phase phase() const { return _phase; }
    State state() const { return _state_of(_phase); }
    qint64 position() const;
    qint64 duration() const { return _duration; }
    double rate() const { return _rate; }
    double volume() const;
    bool is_muted() const;
    ChannelChoice channels() const;
    double boost_db() const;
    QString source() const { return _path; }
    // The file has been opened and can play (it may have failed since, at a cut or for
    // want of an output).
    bool is_ready() const { return _source_rate > 0; }
    // Playing has reached the end of the file (until the next load, seek or play).
    bool reached_end() const { return _phase == Phase::Ended; }
    std::optional<PlaybackFailure> failure() const {
        return _phase == Phase::Failed ? _failure : std::nullopt;
    }
    // The sample rate of the loaded file; 0 before it is open.
    int source_rate() const { return _source_rate; }
    AudioOutput* output() const { return _output.get(); }

signals:
    void position_changed(qint64 ms);
    void duration_changed(qint64 ms);
    void phase_changed(orvalis::PlaybackEngine::Phase phase);
    // Told after phase_changed, when the phase's state is another.
    void state_changed(orvalis::PlaybackEngine::State state);
    void failed(const orvalis::PlaybackFailure& failure);
    // The file is open: its rate and length are known.
    void ready();

private:
    static State _state_of(Phase phase);
    void _on_opened(quint64 load, qint64 length, int rate);
    void _on_ended(quint64 generation, qint64 end_ms,
                   const std::optional<PlaybackFailure>& failure);
    void _tick();
    void _set_phase(Phase phase);
    // The worker's news of a load is of the current one.
    bool _is_current(quint64 load) const;
    void _fail(const PlaybackFailure& failure);
    bool _ensure_output();
    // Drops what the output holds, the queue having been emptied.
    void _flush_output();
    // What a loaded file left: at 0, no length, no failure, in `phase`.
    void _forget_source(Phase phase);
    qint64 _live_position() const;
    void _emit_position();
    void _measure(const QString& path);

    std::shared_ptr<EngineShared> _shared;
    DecodeWorker* _worker = nullptr;
    LengthWorker* _length = nullptr;
    std::unique_ptr<AudioOutput> _output;
    QTimer* _timer = nullptr;
    Phase _phase = Phase::Empty;
    QString _path;
    quint64 _generation = 0;
    // Why it cannot play, while Failed.
    std::optional<PlaybackFailure> _failure;
    // Where the stream ended short (a cut file), told once playing gets there.
    std::optional<PlaybackFailure> _end_failure;
    qint64 _measured_ms = 0;
    int _source_rate = 0;
    qint64 _duration = 0;
    double _rate = 1.0;
    // The position while nothing plays (before the file is open, the place asked), and
    // the last one told.
    qint64 _still_ms = 0;
    qint64 _told_ms = -1;
    // Once the queue has run dry at the end: when what the output still held is heard.
    std::optional<QDeadlineTimer> _drained_at;
};

} // namespace orvalis
