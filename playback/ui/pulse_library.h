#pragma once

namespace orvalis {

// PulseAudio's client library, loaded when the program first plays or lists the outputs
// rather than with the program: it brings some twenty libraries (D-Bus, systemd's, X11's)
// whose loading would delay every start, and the window is up before anyone plays. The
// functions the program calls are defined in pulse_library.cpp and forward to the loaded
// library; a new one goes there too.
class PulseLibrary {
public:
    // Loads the library once, from any thread; false when it cannot be loaded, and the
    // forwarded calls then fail as PulseAudio's own do (no main loop, no context).
    static bool load();
};

} // namespace orvalis
