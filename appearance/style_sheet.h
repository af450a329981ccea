#pragma once

#include "appearance/palette.h"

#include <QString>

namespace orvalis {

// The application-wide style text for a palette, by kind of widget; a pure function of its
// argument.
QString _build_stylesheet(const Palette& colors);
// The rules of the program's own widgets (the folder label, the bars' labels and buttons,
// the player panel, the table), by object name, class or property; follows the text above
// in the application's style sheet, and the ring of a control the keyboard focused.
QString _build_widget_stylesheet(const Palette& colors);
// The high-contrast theme's rules, which follow both texts above and override them: arrows
// on spin and combo boxes, outlined check boxes, dark text on the accent.
QString _build_marked_controls_stylesheet(const Palette& colors);

} // namespace orvalis
