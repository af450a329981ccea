#include "base/clock_text.h"

#include <QStringList>

namespace orvalis {

namespace {

// Writes "H…H:MM:SS" (the hours with at least two digits) or "MM:SS" backwards from `end`;
// the start of what was written. Built for every row of a long list, so without QString::arg.
char* write_clock(char* end, qint64 total, bool hours) {
    const auto put_two = [&end](qint64 value) {
        *--end = static_cast<char>('0' + value % 10);
        *--end = static_cast<char>('0' + value / 10);
    };
    put_two(total % 60);
    *--end = ':';
    put_two(total / 60 % 60);
    if (!hours)
        return end;
    *--end = ':';
    qint64 h = total / 3600;
    int digits = 0;
    do {
        *--end = static_cast<char>('0' + h % 10);
        h /= 10;
        ++digits;
    } while (h != 0 || digits < 2);
    return end;
}

} // namespace

QString clock_text(qint64 seconds) {
    const qint64 total = qMax<qint64>(0, seconds);
    char text[32];
    char* const end = text + sizeof text;
    const char* start = write_clock(end, total, total >= 3600);
    return QString::fromLatin1(start, end - start);
}

QString time_stamp_text(qint64 seconds) {
    const qint64 total = qMax<qint64>(0, seconds);
    char text[32];
    char* end = text + sizeof text;
    *--end = ']';
    char* start = write_clock(end, total, true);
    *--start = '[';
    return QString::fromLatin1(start, text + sizeof text - start);
}

QString spoken_length(qint64 seconds) {
    const qint64 total = qMax<qint64>(0, seconds);
    const qint64 hours = total / 3600;
    const qint64 minutes = total / 60 % 60;
    const qint64 rest = total % 60;
    const auto count = [](qint64 n, const char* unit) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QLatin1String(unit),
                                                    n > 1 ? QStringLiteral("s") : QString());
    };
    QStringList parts;
    if (hours > 0)
        parts << count(hours, "heure");
    if (minutes > 0)
        parts << count(minutes, "minute");
    if (rest > 0 || parts.isEmpty()) {
        // After the minutes the seconds go without their unit, as one says "2 minutes 10".
        parts << (minutes > 0 ? QString::number(rest) : count(rest, "seconde"));
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace orvalis
