#pragma once

#include "appearance/palette.h"

#include <QString>

namespace orvalis {

// Style text of the folder label above the dictation table.
QString dir_label_style(const Palette& colors);
// Style text of a status-bar label in the given colour ("color:{colour};padding:0 8px;").
QString status_label_style(const QString& colour);
// The same in the palette's dim text colour, as the labels show it after a theme change.
QString status_label_style(const Palette& colors);
// Style text of the toolbar and the status bar: their labels, sliders and size grip let the
// bar's own colour show instead of the background that the application gives every widget.
QString bar_style();
// Style text of the toolbar pedal label in the given colour ("color:{colour};padding:0 10px;").
QString toolbar_pedal_label_style(const QString& colour);

} // namespace orvalis
