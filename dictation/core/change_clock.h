#pragma once

#include "dictation/core/iso_date_time.h"

#include <QtGlobal>

#include <functional>

namespace orvalis {

// The time a change to an entry is stamped with: this computer's wall clock, with its zone
// offset, so that stamps made on computers in other zones compare. Tests set their own.
class ChangeClock {
public:
    using Source = std::function<qint64()>; // milliseconds since 1970 UTC

    static IsoDateTime stamp();
    static qint64 now_utc_ms();
    // An empty source gives the wall clock back.
    static void set_source(Source source);
};

} // namespace orvalis
