/*
 * Gives the player its time, in milliseconds since the clock was made, and timers that call a
 * function once or repeatedly.
 */
#include "playback/core/player_clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace orvalis {

namespace {

class QtTimer : public PlayerClock::Timer {
public:
    QtTimer(bool repeating, std::function<void()> fire) {
        _timer.setSingleShot(!repeating);
        // The timer is a member, so destroying this object ends the calls.
        QObject::connect(&_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    }
    void start(int interval_ms) override { _timer.start(interval_ms); }
    void stop() override { _timer.stop(); }
    bool is_active() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

SystemPlayerClock::SystemPlayerClock() {
    QElapsedTimer timer;
    timer.start();
    // A timer just started gives the present reading of its clock.
    _start_ms = timer.msecsSinceReference();
}

qint64 SystemPlayerClock::now_ms() const {
    QElapsedTimer timer;
    timer.start();
    // Started at 5,000 and read at 5,250, it gives 250.
    return timer.msecsSinceReference() - _start_ms;
}

std::unique_ptr<PlayerClock::Timer> SystemPlayerClock::make_timer(bool repeating,
                                                                  std::function<void()> fire) {
    return std::make_unique<QtTimer>(repeating, std::move(fire));
}

} // namespace orvalis
