#include "app/fontconfig_preload.h"

#ifdef ORVALIS_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

namespace orvalis {

FontconfigPreload::FontconfigPreload() {
#ifdef ORVALIS_HAVE_FONTCONFIG
    // Fontconfig publishes its configuration atomically: should the toolkit ask for a font
    // before this is done, it loads one itself and the two never meet half-made.
    _thread = std::thread([] { FcInit(); });
#endif
}

FontconfigPreload::~FontconfigPreload() {
    if (_thread.joinable())
        _thread.join();
}

} // namespace orvalis
