#pragma once

#include "base/channel_choice.h"
#include "playback/audio_output.h"
#include "playback/playback_failure.h"

#include <QElapsedTimer>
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
    void pause();
    // Paused at the start.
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

    State state() const { return _state; }
    qint64 position() const;
    qint64 duration() const { return _duration; }
    double rate() const { return _rate; }
    double volume() const;
    bool is_muted() const;
    ChannelChoice channels() const;
    double boost_db() const;
    QString source() const { return _path; }
    // The file has been opened and can play.
    bool is_ready() const { return _ready; }
    // Playing has reached the end of the file (until the next load, seek or play).
    bool reached_end() const { return _reached_end; }
    std::optional<PlaybackFailure> failure() const { return _failure; }
    // The sample rate of the loaded file; 0 before it is open.
    int source_rate() const { return _source_rate; }
    AudioOutput* output() const { return _output.get(); }

signals:
    void position_changed(qint64 ms);
    void duration_changed(qint64 ms);
    void state_changed(orvalis::PlaybackEngine::State state);
    void failed(const orvalis::PlaybackFailure& failure);
    // The file is open: its rate and length are known.
    void ready();

private:
    void _on_opened(quint64 load, qint64 length, int rate);
    // The worker's news of a load is of the current one.
    bool _is_current(quint64 load) const;
    void _tick();
    void _set_state(State state);
    void _fail(const PlaybackFailure& failure);
    bool _ensure_output();
    // Drops what the output holds, the queue having been emptied.
    void _flush_output();
    // What a loaded file left: stopped at 0, no length, no failure.
    void _forget_source();
    qint64 _live_position() const;
    void _emit_position();

    std::shared_ptr<EngineShared> _shared;
    DecodeWorker* _worker = nullptr;
    LengthWorker* _length = nullptr;
    void _measure(const QString& path);
    std::unique_ptr<AudioOutput> _output;
    QTimer* _timer = nullptr;
    State _state = State::Stopped;
    QString _path;
    quint64 _generation = 0;
    bool _ready = false;
    bool _reached_end = false;
    std::optional<PlaybackFailure> _failure;
    // Where the stream ended short (a cut file), told once playing gets there.
    std::optional<PlaybackFailure> _end_failure;
    qint64 _pending_seek_ms = -1;
    qint64 _measured_ms = 0;
    int _source_rate = 0;
    qint64 _duration = 0;
    double _rate = 1.0;
    // The position while nothing plays, and the last one told.
    qint64 _still_ms = 0;
    qint64 _told_ms = -1;
    // When the queue ran dry at the end, and what the output still held then.
    bool _draining = false;
    QElapsedTimer _drain_clock;
    qint64 _drain_ms = 0;
};

} // namespace orvalis
