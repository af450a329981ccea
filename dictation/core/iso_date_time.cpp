/*
 * Converts a calendar date and time between ISO text, UTC milliseconds and display text. The
 * fields are plain integers that only parse checks; the other methods trust what they hold. The
 * optional offset runs through all of it: an absent one makes to_utc_ms use the local zone and
 * to_iso write no suffix, which is not the same as an offset of zero. Microseconds survive parse
 * and to_iso, but the two millisecond conversions go through QDateTime and keep only thousandths
 * of a second.
 */
#include "dictation/core/iso_date_time.h"

#include <QDateTime>

#include <chrono>
#include <cstdio>
#include <ctime>

namespace orvalis {

namespace {

bool is_leap(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// The month must already be 1 to 12, as it indexes the table; parse tests that first in the same
// condition.
int days_in_month(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap(year) ? 29 : days[month - 1];
}

// Reads exactly `count` decimal digits at `pos`, moving past them.
bool read_digits(QStringView text, qsizetype& pos, int count, int& value) {
    // On failure neither pos nor value changes. The count is exact, so "2024-3-05" fails when two
    // digits are wanted at "3-".
    if (pos + count > text.size())
        return false;
    int result = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        // Compares against ASCII digits only, so digits of other scripts are refused and the
        // subtraction below stays within 0 to 9.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        result = result * 10 + (c.unicode() - '0');
    }
    value = result;
    pos += count;
    return true;
}

// Past the end this is simply false, so callers can probe for an optional character without
// checking the length first.
bool at(QStringView text, qsizetype pos, char c) {
    return pos < text.size() && text[pos] == QLatin1Char(c);
}

QString two(int value) {
    return QString::number(value).rightJustified(2, QLatin1Char('0'));
}

} // namespace

IsoDateTime IsoDateTime::from_utc_ms(qint64 utc_ms, int offset_minutes) {
    // Qt takes the offset in seconds. With utc_ms 0 and an offset of 60 minutes the fields read
    // 1970-01-01 01:00.
    const QDateTime at =
        QDateTime::fromMSecsSinceEpoch(utc_ms, Qt::OffsetFromUTC, offset_minutes * 60);
    IsoDateTime result;
    const QDate date = at.date();
    const QTime time = at.time();
    result.year = date.year();
    result.month = date.month();
    result.day = date.day();
    result.hour = time.hour();
    result.minute = time.minute();
    result.second = time.second();
    result.microsecond = time.msec() * 1000;
    result.offset_minutes = offset_minutes;
    return result;
}

qint64 IsoDateTime::to_utc_ms() const {
    const QDate date(year, month, day);
    // Whole milliseconds only: 123999 microseconds become 123 ms.
    const QTime time(hour, minute, second, microsecond / 1000);
    // Tests whether an offset is present, not its value, so a time read with Z (offset 0) is not
    // mistaken for local time.
    const QDateTime at = offset_minutes
                             ? QDateTime(date, time, Qt::OffsetFromUTC, *offset_minutes * 60)
                             : QDateTime(date, time, Qt::LocalTime);
    return at.toMSecsSinceEpoch();
}

IsoDateTime IsoDateTime::now() {
    using namespace std::chrono;
    const auto since_epoch = system_clock::now().time_since_epoch();
    // The clock is read once and split into whole seconds and a remainder, so the microseconds
    // below belong to the same second as the calendar fields.
    const auto secs = duration_cast<seconds>(since_epoch);
    const std::time_t t = static_cast<std::time_t>(secs.count());
    std::tm local{};
#ifdef _WIN32
    // The two platform functions take their arguments in opposite order.
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    IsoDateTime result;
    // tm_year counts from 1900 and tm_mon from 0: 124 and 0 give January 2024.
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    // A leap second as 60 would not read back.
    result.second = local.tm_sec > 59 ? 59 : local.tm_sec;
    result.microsecond = static_cast<int>(duration_cast<microseconds>(since_epoch - secs).count());
    return result;
}

std::optional<IsoDateTime> IsoDateTime::parse(QStringView text) {
    IsoDateTime result;
    qsizetype pos = 0;
    // pos++ moves on even when the separator is wrong, which does no harm because a mismatch
    // returns at once.
    if (!read_digits(text, pos, 4, result.year) || !at(text, pos++, '-') ||
        !read_digits(text, pos, 2, result.month) || !at(text, pos++, '-') ||
        !read_digits(text, pos, 2, result.day))
        return std::nullopt;
    if (result.year < 1 || result.month < 1 || result.month > 12 || result.day < 1 ||
        result.day > days_in_month(result.year, result.month))
        return std::nullopt;
    if (pos == text.size())
        return result; // a date alone is midnight

    // There is a character here: the text did not end after the date, and read_digits never moves
    // pos past the end.
    const QChar sep = text[pos++];
    if (sep != QLatin1Char('T') && sep != QLatin1Char('t') && sep != QLatin1Char(' '))
        return std::nullopt;
    if (!read_digits(text, pos, 2, result.hour) || !at(text, pos++, ':') ||
        !read_digits(text, pos, 2, result.minute))
        return std::nullopt;
    // Seconds are optional, and a fraction is looked for only after them.
    if (at(text, pos, ':')) {
        ++pos;
        if (!read_digits(text, pos, 2, result.second))
            return std::nullopt;
        if (at(text, pos, '.') || at(text, pos, ',')) {
            ++pos;
            int digits = 0;
            int micro = 0;
            // isDigit also accepts digits of other scripts; the limit of 128 leaves only ASCII
            // ones.
            while (pos < text.size() && text[pos].isDigit() && text[pos].unicode() < 128) {
                if (digits < 6) // further digits are below a microsecond
                    micro = micro * 10 + (text[pos].unicode() - '0');
                // Counts the dropped digits too, so the scaling below is skipped for them:
                // ".1234567" gives 123456 with digits at 7.
                ++digits;
                ++pos;
            }
            if (digits == 0)
                return std::nullopt;
            // Scales a short fraction up to microseconds: ".5" is 5 with one digit, multiplied by
            // ten five times to 500000.
            for (int i = digits; i < 6; ++i)
                micro *= 10;
            result.microsecond = micro;
        }
    }
    if (result.hour > 23 || result.minute > 59 || result.second > 59)
        return std::nullopt;

    if (pos < text.size()) {
        const QChar zone = text[pos++];
        if (zone == QLatin1Char('Z') || zone == QLatin1Char('z')) {
            result.offset_minutes = 0;
        } else if (zone == QLatin1Char('+') || zone == QLatin1Char('-')) {
            int hours = 0;
            int minutes = 0;
            if (!read_digits(text, pos, 2, hours))
                return std::nullopt;
            // Accepts "+02", "+0230" and "+02:30". A colon makes the minutes compulsory, and
            // without one anything left must begin with two digits, so "+02:" and "+023" fail.
            if (at(text, pos, ':')) {
                ++pos;
                if (!read_digits(text, pos, 2, minutes))
                    return std::nullopt;
            } else if (pos < text.size() && !read_digits(text, pos, 2, minutes)) {
                return std::nullopt;
            }
            if (hours > 23 || minutes > 59)
                return std::nullopt;
            // The sign applies to hours and minutes together: "-05:30" is -330.
            const int total = hours * 60 + minutes;
            result.offset_minutes = zone == QLatin1Char('-') ? -total : total;
        } else {
            return std::nullopt;
        }
    }
    // Leftover text, such as a letter after the zone, refuses the whole value.
    if (pos != text.size())
        return std::nullopt;
    return result;
}

QString IsoDateTime::to_iso() const {
    QString text = QString::number(year).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') +
                   two(month) + QLatin1Char('-') + two(day) + QLatin1Char('T') + two(hour) +
                   QLatin1Char(':') + two(minute) + QLatin1Char(':') + two(second);
    if (microsecond != 0)
        text += QLatin1Char('.') + QString::number(microsecond).rightJustified(6, QLatin1Char('0'));
    if (offset_minutes) {
        const int total = *offset_minutes;
        // Split without the sign, since dividing -330 directly would give -5 and -30; 330 gives 5
        // and 30, written "-05:30".
        const int magnitude = total < 0 ? -total : total;
        text += QLatin1Char(total < 0 ? '-' : '+') + two(magnitude / 60) + QLatin1Char(':') +
                two(magnitude % 60);
    }
    return text;
}

QString IsoDateTime::to_display() const {
    // Built for every row of the table, so without intermediate texts.
    // snprintf costs more than the rest of a row.
    const auto within = [](int value, int most) { return value >= 0 && value <= most; };
    // The buffer below has fixed places, so a negative or too wide value takes the formatted path,
    // which can grow.
    if (!within(year, 9999) || !within(month, 99) || !within(day, 99) || !within(hour, 99) ||
        !within(minute, 99))
        return QString::asprintf("%02d/%02d/%04d %02d:%02d", day, month, year, hour, minute);
    // Ten characters of date, a space and five of time, with no terminator, hence the explicit
    // length at the end.
    char text[16];
    // Fills from the last digit backwards, which pads with zeros: 7 in two digits sets '7', then
    // '0' before it.
    const auto put = [&text](int at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, day, 2);
    text[2] = '/';
    put(3, month, 2);
    text[5] = '/';
    put(6, year, 4);
    text[10] = ' ';
    put(11, hour, 2);
    text[13] = ':';
    put(14, minute, 2);
    return QString::fromLatin1(text, 16);
}

// Compares fields, not instants: 12:00+00:00 and 13:00+01:00 differ although to_utc_ms gives the
// same number for both.
bool IsoDateTime::operator==(const IsoDateTime& other) const {
    return year == other.year && month == other.month && day == other.day && hour == other.hour &&
           minute == other.minute && second == other.second && microsecond == other.microsecond &&
           offset_minutes == other.offset_minutes;
}

} // namespace orvalis
