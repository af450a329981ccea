#pragma once

#include "playback/core/audio_output.h"

#include <cstdint>
#include <vector>

namespace orvalis {

// An output that keeps what it is given: the engine's tests take frames when they choose,
// without a sound server or a clock.
class RecordingOutput : public AudioOutput {
public:
    bool open(FrameSource* source, QString* error) override;
    bool is_open() const override { return _source != nullptr; }
    void set_paused(bool paused) override { _paused = paused; }
    void flush() override {
        ++_flushes;
        _device.clear();
    }
    qint64 delay_frames() const override {
        return _delay + static_cast<qint64>(_device.size()) / CHANNELS;
    }

    // Takes up to `frames` frames as a device would (nothing while paused), keeps the real
    // ones and returns how many they were.
    int take(int frames);
    // Interleaved stereo frames kept so far.
    const std::vector<float>& frames() const { return _frames; }
    std::int64_t frame_count() const {
        return static_cast<std::int64_t>(_frames.size()) / CHANNELS;
    }
    void clear() { _frames.clear(); }
    bool is_paused() const { return _paused; }
    int flushes() const { return _flushes; }
    // A device latency to report, so that the position's reckoning can be checked.
    void set_delay(qint64 frames) { _delay = frames; }
    // Holds `frames` frames as a device's buffer does: what is taken enters it, and only
    // what leaves it is kept (heard); it is dropped when the engine asks, as a sound server
    // drops what it holds. 0 (the default): nothing held, and nothing dropped.
    void set_held(int frames) { _held = frames; }
    // The count of frames kept when the engine last had what was held dropped; -1 if never.
    std::int64_t dropped_at() const { return _dropped_at; }
    // Makes open fail, as with no device at all.
    void set_unavailable(bool unavailable) { _unavailable = unavailable; }

private:
    FrameSource* _source = nullptr;
    bool _paused = true;
    bool _unavailable = false;
    int _flushes = 0;
    qint64 _delay = 0;
    int _held = 0;
    std::int64_t _dropped_at = -1;
    std::vector<float> _frames;
    std::vector<float> _device;
};

} // namespace orvalis
