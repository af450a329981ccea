#pragma once

#include <thread>

namespace orvalis {

// Has fontconfig read its configuration on a thread of its own, from the start of the
// program: it does so the first time any font is asked for (about 6 ms), which otherwise
// falls in the middle of building the window, while the toolkit is still connecting to
// the display. Waits for that thread when it goes. Does nothing where Qt does not use
// fontconfig.
class FontconfigPreload {
public:
    FontconfigPreload();
    ~FontconfigPreload();
    FontconfigPreload(const FontconfigPreload&) = delete;
    FontconfigPreload& operator=(const FontconfigPreload&) = delete;

private:
    std::thread _thread;
};

} // namespace orvalis
