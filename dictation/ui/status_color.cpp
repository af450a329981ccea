/*
 * Maps each dictation status to a colour text, read from the palette at every call.
 */
#include "dictation/ui/status_color.h"

#include "appearance/palette.h"

namespace orvalis {

QString status_color(DictationStatus status) {
    // The colours of the keys status_palette_key names.
    switch (status) {
    case DictationStatus::TODO:
        return COLORS.warning;
    case DictationStatus::IN_PROGRESS:
        return COLORS.accent;
    case DictationStatus::SUSPENDED:
        return COLORS.text_dim;
    case DictationStatus::DONE:
        return COLORS.success;
    }
    // Reached only by a value outside the four statuses; the text is then empty.
    return {};
}

} // namespace orvalis
