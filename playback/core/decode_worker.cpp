#include "playback/core/decode_worker.h"

#include "playback/core/engine_shared.h"
#include "playback/core/speed_stage.h"
#include "playback/core/stream_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

namespace {

constexpr std::int64_t CROSSFADE_FRAMES = EngineShared::CROSSFADE_FRAMES;
// Reads that gave nothing (a stalled stream) before a speed change makes do with what it has.
constexpr int MAX_IDLE_READS = 8;

} // namespace

DecodeWorker::DecodeWorker(std::shared_ptr<EngineShared> shared) : _shared(std::move(shared)) {}

void DecodeWorker::_on_stop() {
    const std::lock_guard<std::mutex> guard(_shared->lock);
    _shared->quit = true;
    _shared->keep_going = false;
    _shared->wake.notify_all();
}

void DecodeWorker::run() {
    EngineShared& s = *_shared;
    StreamDecoder decoder;
    SpeedStage stage;
    SpeedStage::Block block;
    std::vector<float> planes[2];
    std::uint64_t generation = 0;
    bool open = false;
    bool ended = false;
    const auto ms_of = [&decoder](std::int64_t samples) {
        return decoder.rate() > 0 ? samples * 1000 / decoder.rate() : 0;
    };

    std::unique_lock<std::mutex> lock(s.lock);
    // The stream has ended after the frames queued (the lock held).
    const auto finish = [&](std::uint64_t at) {
        ended = true;
        s.queue.push_end();
        const std::optional<PlaybackFailure> failure = decoder.end_failure();
        const qint64 end_ms = ms_of(decoder.next_sample());
        lock.unlock();
        emit this->ended(at, end_ms, failure);
        lock.lock();
    };
    while (true) {
        s.wake.wait(lock, [&] {
            return s.quit || s.load || s.unload || s.seek || s.rate_changed ||
                   (open && !ended && !s.swap_pending && s.queue.fill() < s.queue_frames);
        });
        if (s.quit)
            break;
        if (s.load || s.unload) {
            const std::optional<QString> path = std::exchange(s.load, std::nullopt);
            s.unload = false;
            s.keep_going = true;
            const std::uint64_t load = s.loads;
            generation = s.generation;
            const double rate = s.rate;
            s.rate_changed = false;
            s.swap_pending = false;
            lock.unlock();
            open = false;
            ended = false;
            decoder.close();
            std::optional<PlaybackFailure> failure;
            if (path) {
                failure = decoder.open(*path, &s.keep_going);
                if (!failure) {
                    stage.configure(decoder.rate(), decoder.channels(), AudioOutput::RATE);
                    stage.set_speed(rate);
                    stage.restart(0);
                }
            }
            lock.lock();
            if (load != s.loads || !path)
                continue;
            open = !failure;
            if (open)
                s.queue.reset(decoder.channels(), s.seek ? static_cast<double>(*s.seek) : 0.0);
            lock.unlock();
            if (failure)
                emit open_failed(load, *failure);
            else
                emit opened(load, ms_of(decoder.length()), decoder.rate());
            lock.lock();
            continue;
        }
        if (!open) {
            s.seek.reset();
            s.rate_changed = false;
            continue;
        }
        if (s.seek) {
            const std::int64_t target = *std::exchange(s.seek, std::nullopt);
            generation = s.generation;
            s.swap_pending = false;
            // A speed asked meanwhile is taken with it.
            if (s.rate_changed) {
                s.rate_changed = false;
                stage.set_speed(s.rate);
            }
            lock.unlock();
            decoder.seek(target);
            stage.restart(decoder.next_sample());
            ended = false;
            lock.lock();
            continue;
        }
        if (s.rate_changed) {
            s.rate_changed = false;
            // One asked before is given up: the old speed plays on until this one is ready.
            s.swap_pending = false;
            const double rate = s.rate;
            const std::uint64_t at = generation;
            // The new speed is made from the place heard when it was asked, with a stretcher
            // primed there, so that the position stays exact; the queued frames play on
            // meanwhile. The output then drops what it holds and plays the new frames from
            // the place it got to (swap_in()), so nothing is heard twice or missed.
            const double from = s.rate_from;
            const int channels = s.queue.channels();
            lock.unlock();
            stage.set_speed(rate);
            decoder.seek(std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(from))));
            stage.restart(decoder.next_sample());
            block.frames.clear();
            bool final = false;
            int idle = 0;
            const auto more = [&] {
                planes[0].clear();
                planes[1].clear();
                const int count = decoder.read(planes);
                final = count == 0 && decoder.ended();
                if (count > 0 || final)
                    stage.process(planes, count, final, block);
                idle = count > 0 ? 0 : idle + 1;
            };
            const auto frames_made = [&] {
                return static_cast<std::int64_t>(block.frames.size()) / channels;
            };
            while (!final && frames_made() < CROSSFADE_FRAMES && idle < MAX_IDLE_READS &&
                   s.keep_going)
                more();
            lock.lock();
            while (at == s.generation && !s.seek && !s.load && !s.unload && !s.rate_changed) {
                // Enough to reach the next frame the output takes, and fade there.
                const auto skip = static_cast<std::int64_t>(
                    std::ceil((s.queue.next_source() - block.source_start) / block.step - 1e-9));
                if (final || idle >= MAX_IDLE_READS || !s.keep_going ||
                    frames_made() >= skip + CROSSFADE_FRAMES)
                    break;
                lock.unlock();
                more();
                lock.lock();
            }
            if (at != s.generation || s.seek || s.load || s.unload || s.rate_changed)
                continue;
            s.swap_frames = std::move(block.frames);
            block.frames.clear();
            s.swap_start = block.source_start;
            s.swap_step = block.step;
            s.swap_pending = true;
            ended = false;
            if (final) {
                // The end follows them: in at once.
                s.swap_in(0);
                finish(at);
            }
            continue;
        }
        // One block more.
        const std::uint64_t at = generation;
        lock.unlock();
        planes[0].clear();
        planes[1].clear();
        const int count = decoder.read(planes);
        const bool final = count == 0 && decoder.ended();
        block.frames.clear();
        if (count > 0 || final)
            stage.process(planes, count, final, block);
        lock.lock();
        if (at != s.generation || s.seek || s.load || s.unload)
            continue;
        if (!block.frames.empty())
            s.queue.push(std::move(block.frames), block.source_start, block.step);
        if (final) {
            finish(at);
        } else if (count == 0 && !decoder.ended() && s.keep_going) {
            // Neither samples nor an end (a stream that stalls): let the others in.
            lock.unlock();
            QThread::msleep(5);
            lock.lock();
        }
    }
}

} // namespace orvalis
