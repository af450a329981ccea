#pragma once

#include <QFunctionPointer>

namespace orvalis {

// FFmpeg's libraries, loaded on the first call into them rather than with the program:
// with the codec libraries they pull in, loading them takes longer than the whole start of
// a bare Qt window, and most starts never decode a lossy file before the window is up.
// The FFmpeg functions the program calls are defined in ffmpeg_library.cpp and forward to
// the loaded libraries; a new one goes there too.
class FfmpegLibrary {
public:
    // Loads the libraries once, from any thread; false when they cannot be loaded, and
    // the forwarded calls then fail as FFmpeg's own do.
    static bool load();
    static bool is_loaded();
    // The function of that name in the loaded libraries; null when there is none.
    static QFunctionPointer symbol(const char* name);
};

} // namespace orvalis
