/*
 * Times a pause and turns it into a rewind: the clock is read when the pause starts and again at
 * the resume, and the span between can add to the fixed step.
 */
#include "playback/core/back_step.h"

#include <QElapsedTimer>

#include <algorithm>

namespace orvalis {

BackStep::BackStep() {
    set_clock({});
}

void BackStep::set_clock(Clock clock) {
    if (clock) {
        _clock = std::move(clock);
        return;
    }
    QElapsedTimer timer;
    timer.start();
    _clock = [timer] { return timer.elapsed(); };
}

void BackStep::set_step(int ms, bool grows) {
    _step_ms = std::max(0, ms);
    _grows = grows;
}

void BackStep::pause() {
    if (!_paused_at)
        _paused_at = _clock();
}

void BackStep::reset() {
    _paused_at.reset();
}

qint64 BackStep::step_now() const {
    if (!_paused_at)
        return 0;
    qint64 step = _step_ms;
    if (_grows) {
        const qint64 paused = std::max<qint64>(0, _clock() - *_paused_at);
        // Dividing first makes growth move in whole steps: 25000 ms gives 2 * 1000 = 2000, and
        // from 50000 on it stays at 5000.
        step += std::min(MAX_GROWTH_MS, paused / GROWTH_PERIOD_MS * GROWTH_STEP_MS);
    }
    return step;
}

qint64 BackStep::resume(qint64 position) {
    const qint64 target = std::max<qint64>(0, position - step_now());
    reset();
    return target;
}

} // namespace orvalis
