#pragma once

#include "appearance/palette.h"

#include <QString>

namespace orvalis {

// The application-wide style text for a palette; a pure function of its argument.
QString _build_stylesheet(const Palette& colors);

} // namespace orvalis
