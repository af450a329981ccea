#pragma once

#include "playback/core/audio_output.h"
#include "playback/core/block_queue.h"
#include "playback/core/output_mix.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cmath>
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
    // The place in the file heard when the speed was asked: the new speed is made from there.
    double rate_from = 0.0;
    bool quit = false;
    // Lowered to give up the read in progress (a new load, or the engine going).
    std::atomic<bool> keep_going{true};

    BlockQueue queue;
    // The worker fills the queue up to this many frames.
    std::int64_t queue_frames = 0;
    OutputMix mix;
    std::vector<float> scratch;
    // The output found the queue empty before its end (a seek, or a slow disk).
    bool starved = false;
    // Raised while the output drops what it holds: nothing new is given meanwhile, or the
    // drop would take it too.
    bool hold = false;

    // How many frames the old speed's sound fades into the new one's over (5 ms).
    static constexpr int CROSSFADE_FRAMES = AudioOutput::RATE / 200;
    // The new speed's first frames, made from rate_from on: they replace what the output
    // holds and the queue once the output has dropped what it holds, or at its next pull.
    // Written under the lock; read without it by an output asking before each pull.
    std::atomic<bool> swap_pending{false};
    std::vector<float> swap_frames;
    double swap_start = 0.0;
    double swap_step = 1.0;
    std::vector<float> old;
    // The output asks before each pull whether to drop what it holds: a new speed is then
    // swapped in only there, never by a pull that came just after it asked, or the output
    // would play the new speed after what it holds instead of in its place. Set on the
    // output's thread, cleared when the engine changes outputs.
    std::atomic<bool> output_drops{false};

    // The new speed's frames in place of the old ones from the frame the loudspeaker is at,
    // `unheard` frames before the next one the output takes (the lock held).
    void swap_in(std::int64_t unheard) {
        swap_pending = false;
        const int channels = queue.channels();
        const double from = queue.take_back(unheard, CROSSFADE_FRAMES, old);
        const auto made = static_cast<std::int64_t>(swap_frames.size()) / channels;
        // The frames made before the place the loudspeaker got to meanwhile are left out.
        const std::int64_t skip = std::clamp<std::int64_t>(
            static_cast<std::int64_t>(std::ceil((from - swap_start) / swap_step - 1e-9)), 0, made);
        swap_frames.erase(swap_frames.begin(),
                          swap_frames.begin() + static_cast<std::ptrdiff_t>(skip * channels));
        // From the old speed's frames that would have played into the new ones, so that
        // the change does not click.
        const auto fade = static_cast<std::int64_t>(std::min(old.size(), swap_frames.size()) /
                                                    static_cast<std::size_t>(channels));
        for (std::int64_t i = 0; i < fade; ++i) {
            const auto w = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
            for (int c = 0; c < channels; ++c) {
                const auto k = static_cast<std::size_t>(i * channels + c);
                swap_frames[k] = old[k] * (1.0F - w) + swap_frames[k] * w;
            }
        }
        queue.push(std::move(swap_frames), swap_start + static_cast<double>(skip) * swap_step,
                   swap_step);
        swap_frames = {};
        wake.notify_one();
    }

    void drop_if_asked(const std::function<qint64()>& drop) override {
        output_drops.store(true, std::memory_order_relaxed);
        if (!swap_pending.load(std::memory_order_relaxed))
            return;
        const std::lock_guard<std::mutex> guard(lock);
        if (swap_pending && !hold)
            swap_in(std::max<qint64>(0, drop()));
    }

    int pull(float* out, int frames) override {
        const std::lock_guard<std::mutex> guard(lock);
        if (hold) {
            std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * AudioOutput::CHANNELS, 0.0F);
            return 0;
        }
        // An output that does not drop what it holds: the new speed follows it.
        if (swap_pending && !output_drops.load(std::memory_order_relaxed))
            swap_in(0);
        const int channels = queue.channels();
        scratch.resize(static_cast<std::size_t>(frames) * channels);
        const int got = queue.pop(scratch.data(), frames);
        mix.apply(scratch.data(), channels, out, got);
        std::fill(out + static_cast<std::ptrdiff_t>(got) * AudioOutput::CHANNELS,
                  out + static_cast<std::ptrdiff_t>(frames) * AudioOutput::CHANNELS, 0.0F);
        if (got < frames && !queue.drained())
            starved = true;
        // Woken at half: it fills the queue up again in one go, not a block per pull.
        if (queue.fill() < queue_frames / 2)
            wake.notify_one();
        return got;
    }
};

} // namespace orvalis
