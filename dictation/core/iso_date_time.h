#pragma once

#include <QString>
#include <QStringView>
#include <QtGlobal>

#include <optional>

namespace orvalis {

// A local date and time to the microsecond, with the zone offset it was read with, if any.
// QDateTime keeps only milliseconds and normalises offsets, so the list file's times are
// kept in this form to be written back exactly as they were read.
class IsoDateTime {
public:
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
    std::optional<int> offset_minutes; // east of UTC; none for a time without a zone

    // The local date and time now, to the microsecond, without a zone.
    static IsoDateTime now();
    // The time of `utc_ms` (milliseconds since 1970 UTC) as seen at `offset_minutes` east of
    // UTC, carrying that offset.
    static IsoDateTime from_utc_ms(qint64 utc_ms, int offset_minutes);
    // Milliseconds since 1970 UTC; a time without a zone is taken as this computer's local
    // time.
    qint64 to_utc_ms() const;
    // Reads the ISO 8601 forms the list file accepts; none when the text is not one.
    static std::optional<IsoDateTime> parse(QStringView text);

    // YYYY-MM-DDTHH:MM:SS, then .ffffff when the microseconds are not zero, then ±HH:MM
    // when the time carries an offset.
    QString to_iso() const;
    // dd/MM/yyyy HH:mm, as the table shows it.
    QString to_display() const;

    bool operator==(const IsoDateTime& other) const;
    bool operator!=(const IsoDateTime& other) const { return !(*this == other); }
};

} // namespace orvalis
