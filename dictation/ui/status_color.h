#pragma once

#include "dictation/core/dictation_status.h"

#include <QString>

namespace orvalis {

// The colour text of a status in the palette current at the time of the call: the record
// itself knows no palette, which belongs to the widgets.
QString status_color(DictationStatus status);

} // namespace orvalis
