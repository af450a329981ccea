/*
 * Puts Qt's elapsed-time reference and QTimer behind the Clock interface. The constructor keeps a
 * first reading, which now_ms subtracts from each later one.
 */
#include "base/clock.h"

#include <QElapsedTimer>
#include <QTimer>

#include <utility>

namespace orvalis {

namespace {

class QtTimer : public Clock::Timer {
public:
    QtTimer(bool repeating, std::function<void()> fire) {
        _timer.setSingleShot(!repeating);
        // The connection lasts as long as _timer, so destroying the QtTimer ends the calls to the
        // handler.
        QObject::connect(&_timer, &QTimer::timeout, [fire = std::move(fire)] { fire(); });
    }
    void start(int interval_ms) override { _timer.start(interval_ms); }
    void stop() override { _timer.stop(); }
    bool is_active() const override { return _timer.isActive(); }

private:
    QTimer _timer;
};

} // namespace

SystemClock::SystemClock() {
    QElapsedTimer timer;
    timer.start();
    _start_ms = timer.msecsSinceReference();
}

// A freshly started timer holds the present moment: 5250 now against 5000 at construction gives
// 250.
qint64 SystemClock::now_ms() const {
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference() - _start_ms;
}

std::unique_ptr<Clock::Timer> SystemClock::make_timer(bool repeating, std::function<void()> fire) {
    return std::make_unique<QtTimer>(repeating, std::move(fire));
}

} // namespace orvalis
