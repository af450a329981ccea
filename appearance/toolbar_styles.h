#pragma once

#include "appearance/palette.h"

#include <QString>

namespace orvalis {

// Style text of an ordinary toolbar button, from the given palette.
QString toolbar_button_style(const Palette& colors);
// Style text of the accent toolbar button (play/pause), from the given palette.
QString toolbar_accent_button_style(const Palette& colors);

} // namespace orvalis
