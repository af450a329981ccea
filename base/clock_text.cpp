#include "base/clock_text.h"

namespace orvalis {

namespace {

QString two(qint64 value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString clock_text(qint64 seconds) {
    const qint64 total = qMax<qint64>(0, seconds);
    const qint64 h = total / 3600;
    const qint64 m = total / 60 % 60;
    const qint64 s = total % 60;
    if (h != 0)
        return two(h) + QLatin1Char(':') + two(m) + QLatin1Char(':') + two(s);
    return two(m) + QLatin1Char(':') + two(s);
}

QString time_stamp_text(qint64 seconds) {
    const qint64 total = qMax<qint64>(0, seconds);
    return QLatin1Char('[') + two(total / 3600) + QLatin1Char(':') + two(total / 60 % 60) +
           QLatin1Char(':') + two(total % 60) + QLatin1Char(']');
}

} // namespace orvalis
