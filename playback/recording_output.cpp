/*
 * Pulls frames from the source straight into memory whenever take is called; open leaves the
 * output paused, so take returns 0 until set_paused(false).
 */
#include "playback/recording_output.h"

namespace orvalis {

bool RecordingOutput::open(FrameSource* source, QString* error) {
    if (_unavailable) {
        if (error != nullptr)
            *error = QStringLiteral("no audio device");
        return false;
    }
    _source = source;
    _paused = true;
    return true;
}

int RecordingOutput::take(int frames) {
    if (_source == nullptr || _paused || frames <= 0)
        return 0;
    std::vector<float> block(static_cast<std::size_t>(frames) * CHANNELS);
    const int real = _source->pull(block.data(), frames);
    // A short pull keeps only its real frames, not the block's zero padding.
    _frames.insert(_frames.end(), block.begin(), block.begin() + std::ptrdiff_t(real) * CHANNELS);
    return real;
}

} // namespace orvalis
