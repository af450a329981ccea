#pragma once

#include "playback/audio_output.h"
#include "playback/frame_ring.h"
#include "playback/output_mix.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace orvalis {

// What the engine, its decoding worker and the output's thread share, under one lock:
// the commands for the worker, the queue of frames and the mix the output applies.
struct EngineShared : public FrameSource {
    std::mutex lock;
    std::condition_variable wake;

    // Commands, each taken by the worker once. A load or a seek starts a new generation;
    // frames of an older one are dropped.
    std::uint64_t generation = 0;
    // Counts the loads (and unloads) alone: a seek during an open does not undo it.
    std::uint64_t loads = 0;
    std::optional<QString> load;
    bool unload = false;
    std::optional<std::int64_t> seek;
    double rate = 1.0;
    bool rate_changed = false;
    bool quit = false;
    // Lowered to give up the read in progress (a new load, or the engine going).
    std::atomic<bool> keep_going{true};

    FrameRing ring;
    // The worker fills the queue up to this many frames.
    std::int64_t queue_frames = 0;
    OutputMix mix;
    std::vector<float> scratch;
    // The output found the queue empty before its end (a seek, or a slow disk).
    bool starved = false;
    // Raised while the output drops what it holds: nothing new is given meanwhile, or the
    // drop would take it too.
    bool hold = false;

    int pull(float* out, int frames) override {
        const std::lock_guard<std::mutex> guard(lock);
        if (hold) {
            std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * AudioOutput::CHANNELS, 0.0F);
            return 0;
        }
        const int channels = ring.channels();
        scratch.resize(static_cast<std::size_t>(frames) * channels);
        const int got = ring.pop(scratch.data(), frames);
        mix.apply(scratch.data(), channels, out, got);
        std::fill(out + static_cast<std::ptrdiff_t>(got) * AudioOutput::CHANNELS,
                  out + static_cast<std::ptrdiff_t>(frames) * AudioOutput::CHANNELS, 0.0F);
        if (got < frames && !ring.drained())
            starved = true;
        // Woken at half: it fills the queue up again in one go, not a block per pull.
        if (ring.fill() < queue_frames / 2)
            wake.notify_one();
        return got;
    }
};

} // namespace orvalis
