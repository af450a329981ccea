#pragma once

#include <QtGlobal>

#include <functional>
#include <optional>

namespace orvalis {

// Where playback resumes after a pause: a little earlier than where it stopped, so the
// typist hears the last words again, and with growth the more the longer the pause was.
// Only a pause and the resume that ends it count; a stop or another dictation forgets the
// pause, so the first play of a dictation starts where it is.
class BackStep {
public:
    // Milliseconds on a clock that never goes back.
    using Clock = std::function<qint64()>;

    static constexpr qint64 GROWTH_PERIOD_MS = 10000;
    static constexpr qint64 GROWTH_STEP_MS = 1000;
    static constexpr qint64 MAX_GROWTH_MS = 5000;

    BackStep();

    // For tests, which let pauses last without waiting.
    void set_clock(Clock clock);
    // The fixed step (negative counts as 0) and whether long pauses add to it.
    void set_step(int ms, bool grows);
    int step_ms() const { return _step_ms; }
    bool grows() const { return _grows; }

    // Playback was paused now; a pause already under way keeps its start.
    void pause();
    // Stopped, another dictation, or playing again without a resume: no pause is under way.
    void reset();
    bool is_paused() const { return _paused_at.has_value(); }
    // How far back the resume goes now: 0 when no pause is under way.
    qint64 step_now() const;
    // The position to resume from, given the paused position; the pause ends.
    qint64 resume(qint64 position);

private:
    Clock _clock;
    int _step_ms = 0;
    bool _grows = false;
    std::optional<qint64> _paused_at;
};

} // namespace orvalis
