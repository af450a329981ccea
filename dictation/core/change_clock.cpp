/*
 * Answers with the replaceable time source when one is set and the system clock otherwise. One
 * mutex guards the source, and stamp() goes through now_utc_ms(), so a set source governs both
 * calls.
 */
#include "dictation/core/change_clock.h"

#include <QDateTime>

#include <mutex>

namespace orvalis {

namespace {

std::mutex& source_mutex() {
    static std::mutex mutex;
    return mutex;
}

ChangeClock::Source& source() {
    static ChangeClock::Source clock;
    return clock;
}

} // namespace

qint64 ChangeClock::now_utc_ms() {
    {
        // Held while the source runs as well, so a source must not call back into this class: the
        // mutex is not recursive.
        const std::lock_guard<std::mutex> guard(source_mutex());
        if (source())
            return source()();
    }
    return QDateTime::currentMSecsSinceEpoch();
}

IsoDateTime ChangeClock::stamp() {
    const qint64 now = now_utc_ms();
    // Seconds to minutes: two hours east gives 7200 / 60 = 120.
    const int offset = QDateTime::fromMSecsSinceEpoch(now).offsetFromUtc() / 60;
    return IsoDateTime::from_utc_ms(now, offset);
}

void ChangeClock::set_source(Source clock) {
    const std::lock_guard<std::mutex> guard(source_mutex());
    source() = std::move(clock);
}

} // namespace orvalis
