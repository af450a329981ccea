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

} // namespace orvalis
