#pragma once

#include "playback/core/audio_output.h"

#include <QByteArray>

#include <memory>

namespace orvalis {

// The application's output on the sound system this build plays through (PulseAudio, or
// ALSA where no server answers, on Linux; Qt Multimedia's sink elsewhere), on `device`, or
// the default when empty. Which one is linked decides it: the caller names no system.
std::unique_ptr<AudioOutput> make_device_output(const QByteArray& device);

} // namespace orvalis
