/*
 * Pulls frames from the source on demand and keeps them in memory, either directly or through a
 * simulated device buffer that lets out its oldest frames once it is overfull.
 */
#include "playback/core/recording_output.h"

namespace orvalis {

bool RecordingOutput::open(FrameSource* source, QString* error) {
    if (_unavailable) {
        if (error != nullptr)
            *error = QStringLiteral("no audio device");
        return false;
    }
    _source = source;
    // Until set_paused(false) is called, take() returns 0 and pulls nothing.
    _paused = true;
    return true;
}

int RecordingOutput::take(int frames) {
    if (_source == nullptr || _paused || frames <= 0)
        return 0;
    // Done before the pull, so that a drop discards only what earlier takes left in the buffer.
    if (_held > 0)
        _source->drop_if_asked([this] {
            const auto unheard = static_cast<qint64>(_device.size()) / CHANNELS;
            _device.clear();
            _dropped_at = frame_count();
            return unheard;
        });
    std::vector<float> block(static_cast<std::size_t>(frames) * CHANNELS);
    const int real = _source->pull(block.data(), frames);
    if (_held <= 0) {
        _frames.insert(_frames.end(), block.begin(),
                       block.begin() + std::ptrdiff_t(real) * CHANNELS);
        return real;
    }
    _device.insert(_device.end(), block.begin(), block.begin() + std::ptrdiff_t(real) * CHANNELS);
    const auto held = static_cast<std::size_t>(_held) * CHANNELS;
    // With 100 frames held, 80 in the buffer and 50 pulled, the oldest 30 move on to the kept
    // frames.
    if (_device.size() > held) {
        const auto out = static_cast<std::ptrdiff_t>(_device.size() - held);
        _frames.insert(_frames.end(), _device.begin(), _device.begin() + out);
        _device.erase(_device.begin(), _device.begin() + out);
    }
    return real;
}

} // namespace orvalis
