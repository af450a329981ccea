#include "base/clock_text.h"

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

} // namespace orvalis
