/*
 * Gives a dictation status its colour, looked up in the palette.
 */
#include "dictation/status_color.h"

#include "appearance/palette.h"

namespace orvalis {

QString status_color(DictationStatus status) {
    return COLORS[status_palette_key(status)];
}

} // namespace orvalis
