#pragma once

// A clock the test moves by hand: the player controller's pauses, key holds and wind ticks
// and the capture dialog's accept delay run exactly as they would, without waiting.
#include "base/clock.h"

#include <QtGlobal>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace orvalis::test {

class ManualClock : public Clock {
public:
    qint64 now_ms() const override { return _now; }

    std::unique_ptr<Timer> make_timer(bool repeating, std::function<void()> fire) override {
        auto timer = std::make_unique<ManualTimer>(*this, repeating, std::move(fire));
        _timers.push_back(timer.get());
        return timer;
    }

    // Moves the time on by `ms`, firing each timer due on the way at its own time, in the
    // order they fall due.
    void advance(qint64 ms) {
        const qint64 until = _now + ms;
        for (;;) {
            ManualTimer* next = nullptr;
            for (ManualTimer* timer : _timers) {
                if (timer->active && timer->due <= until && (!next || timer->due < next->due))
                    next = timer;
            }
            if (next == nullptr)
                break;
            _now = next->due;
            if (next->repeating)
                next->due += next->interval;
            else
                next->active = false;
            next->fire();
        }
        _now = until;
    }

    // How many timers run now.
    int active_timers() const {
        return static_cast<int>(std::count_if(_timers.begin(), _timers.end(),
                                              [](const ManualTimer* t) { return t->active; }));
    }

private:
    struct ManualTimer : Timer {
        ManualTimer(ManualClock& clock, bool repeating, std::function<void()> fire)
            : clock(clock), repeating(repeating), fire(std::move(fire)) {}
        ~ManualTimer() override {
            auto& timers = clock._timers;
            timers.erase(std::remove(timers.begin(), timers.end(), this), timers.end());
        }
        void start(int interval_ms) override {
            interval = std::max(1, interval_ms);
            due = clock._now + interval;
            active = true;
        }
        void stop() override { active = false; }
        bool is_active() const override { return active; }

        ManualClock& clock;
        bool repeating;
        std::function<void()> fire;
        qint64 interval = 1;
        qint64 due = 0;
        bool active = false;
    };

    qint64 _now = 0;
    std::vector<ManualTimer*> _timers;
};

} // namespace orvalis::test
