#pragma once

#include <QString>
#include <QtGlobal>

namespace orvalis {

// A length or a position as "MM:SS", or "HH:MM:SS" from one hour on; each field has at
// least two digits and the hours have no limit. Negative values read as 00:00.
QString clock_text(qint64 seconds);
// A position as a typist marks it in a transcript: "[HH:MM:SS]", the hours always
// written. Negative values read as [00:00:00].
QString time_stamp_text(qint64 seconds);
// A length as a screen reader says it: "2 minutes 10", "1 heure 5 minutes", "45 secondes";
// French counts 0 and 1 in the singular. Negative values read as 0 seconde.
QString spoken_length(qint64 seconds);

} // namespace orvalis
