#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

namespace orvalis {

// The time that rules of the program run on: how long a pause lasted, when a held key starts
// winding, the ticks of a wind, the moment a captured pedal press is accepted. The program
// gives the system's clock and Qt's timers (`SystemClock`); the tests give one they move by
// hand, so that the rules run without waiting.
class Clock {
public:
    // Calls its handler on the clock's thread, once or at each interval, until stopped.
    class Timer {
    public:
        virtual ~Timer() = default;
        // From now; a timer already running starts again.
        virtual void start(int interval_ms) = 0;
        virtual void stop() = 0;
        virtual bool is_active() const = 0;
    };

    virtual ~Clock() = default;
    // Milliseconds on a clock that never goes back.
    virtual qint64 now_ms() const = 0;
    virtual std::unique_ptr<Timer> make_timer(bool repeating, std::function<void()> fire) = 0;
};

// The system's monotonic clock and Qt's timers on the calling thread.
class SystemClock : public Clock {
public:
    SystemClock();
    qint64 now_ms() const override;
    std::unique_ptr<Timer> make_timer(bool repeating, std::function<void()> fire) override;

private:
    qint64 _start_ms = 0;
};

} // namespace orvalis
