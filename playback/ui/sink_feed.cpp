#include "playback/ui/sink_feed.h"

#include "playback/core/audio_output.h"

namespace orvalis {

namespace {
constexpr qint64 FRAME_BYTES = sizeof(float) * AudioOutput::CHANNELS;
}

SinkFeed::SinkFeed(FrameSource* source) : _source(source) {
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

qint64 SinkFeed::readData(char* data, qint64 max) {
    const qint64 frames = max / FRAME_BYTES;
    if (frames <= 0)
        return 0;
    // Only real frames: a device left without any waits, instead of queueing silence that
    // would delay what follows a seek.
    const int got = _source->pull(reinterpret_cast<float*>(data), static_cast<int>(frames));
    _given += got;
    return got * FRAME_BYTES;
}

qint64 SinkFeed::bytesAvailable() const {
    // A pull device is asked only when it says it has something.
    return 1 << 20;
}

} // namespace orvalis
