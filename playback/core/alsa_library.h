#pragma once

namespace orvalis {

// ALSA's library (libasound.so.2), loaded when the program first plays on ALSA rather than
// with the program: most starts play through a sound server and never need it. The
// functions the program calls are defined in alsa_library.cpp and forward to the loaded
// library; a new one goes there too.
class AlsaLibrary {
public:
    // Loads the library once, from any thread; false when it cannot be loaded, and the
    // forwarded calls then fail as ALSA's own do (-ENOSYS, no device).
    static bool load();
};

} // namespace orvalis
