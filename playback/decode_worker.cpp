/*
 * Turns load, unload, seek and speed requests left in the shared state into stretched frames in
 * the ring. Requests are taken and the ring is changed with the lock held; opening, seeking,
 * reading and stretching run with it released. Loads, speed changes and block reads then check
 * whether a newer request has overtaken them, and drop their work if so. Each pass serves one
 * request, load or unload first, then seek, then speed, or else decodes one block.
 */
#include "playback/decode_worker.h"

#include "playback/engine_shared.h"
#include "playback/speed_stage.h"
#include "playback/stream_decoder.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

namespace {

// How many frames the old speed's sound fades into the new one's over (5 ms).
constexpr std::int64_t CROSSFADE_FRAMES = AudioOutput::RATE / 200;
// Reads that gave nothing (a stalled stream) before a speed change makes do with what it has.
constexpr int MAX_IDLE_READS = 8;

} // namespace

DecodeWorker::DecodeWorker(std::shared_ptr<EngineShared> shared) : _shared(std::move(shared)) {}

// Set under the lock so that run() cannot test its wait condition and then sleep past the
// notification. Lowering keep_going makes a read in progress fail, which brings the thread back to
// its check of quit.
void DecodeWorker::on_stop() {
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

    std::vector<float> head;
    std::unique_lock<std::mutex> lock(s.lock);
    // The stream has ended after the frames queued (the lock held).
    const auto finish = [&](std::uint64_t at) {
        ended = true;
        s.ring.push_end();
        const std::optional<PlaybackFailure> failure = decoder.end_failure();
        const qint64 end_ms = ms_of(decoder.next_sample());
        // A directly connected receiver runs inside the emit and may want the lock. Requests can
        // arrive meanwhile, so callers go back to the top of the loop afterwards.
        lock.unlock();
        emit this->ended(at, end_ms, failure ? static_cast<int>(failure->kind) : -1,
                         failure ? failure->cut_ms : 0, failure ? failure->detail : QString());
        lock.lock();
    };
    while (true) {
        s.wake.wait(lock, [&] {
            return s.quit || s.load || s.unload || s.seek || s.rate_changed ||
                   (open && !ended && s.ring.fill() < s.queue_frames);
        });
        if (s.quit)
            break;
        if (s.load || s.unload) {
            const std::optional<QString> path = std::exchange(s.load, std::nullopt);
            s.unload = false;
            // quit was tested under this same hold of the lock, so raising the flag cannot undo a
            // stop; left lowered, it would make the opening fail at once.
            s.keep_going = true;
            const std::uint64_t load = s.loads;
            generation = s.generation;
            const double rate = s.rate;
            s.rate_changed = false;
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
            // A seek that came during the opening stays pending: the ring starts from its target
            // now, and a later pass moves the decoder there.
            if (open)
                s.ring.reset(decoder.channels(), s.seek ? static_cast<double>(*s.seek) : 0.0);
            lock.unlock();
            if (failure)
                emit opened(load, 0, 0, static_cast<int>(failure->kind), failure->cut_ms,
                            failure->detail);
            else
                emit opened(load, ms_of(decoder.length()), decoder.rate(), -1, 0, QString());
            lock.lock();
            continue;
        }
        // Left set, either request would keep the wait from sleeping. The speed is not lost, since
        // the next load reads s.rate.
        if (!open) {
            s.seek.reset();
            s.rate_changed = false;
            continue;
        }
        if (s.seek) {
            const std::int64_t target = *std::exchange(s.seek, std::nullopt);
            generation = s.generation;
            lock.unlock();
            decoder.seek(target);
            // A failed seek leaves the decoder where it was, so the stage takes the position
            // actually reached, not the target.
            stage.restart(decoder.next_sample());
            ended = false;
            lock.lock();
            continue;
        }
        if (s.rate_changed) {
            s.rate_changed = false;
            const double rate = s.rate;
            const std::uint64_t at = generation;
            // What the output has not taken yet is made again at the new speed, from the
            // place of the first frame it will take, and swapped in once it is ready: the
            // queued frames play on meanwhile, so nothing is heard twice or missed.
            const double from = s.ring.next_source();
            const int channels = s.ring.channels();
            lock.unlock();
            stage.set_speed(rate);
            // Rounded down so that the new frames begin no later than the one the output takes
            // next; the surplus is skipped below.
            decoder.seek(std::max<std::int64_t>(0, static_cast<std::int64_t>(std::floor(from))));
            stage.restart(decoder.next_sample());
            block.frames.clear();
            bool final = false;
            int idle = 0;
            const auto more = [&] {
                planes[0].clear();
                planes[1].clear();
                const int count = decoder.read(planes);
                // A count of 0 can also mean a stall or a read given up, so the stage is told of
                // an end only when the decoder confirms it.
                final = count == 0 && decoder.ended();
                if (count > 0 || final)
                    stage.process(planes, count, final, block);
                idle = count > 0 ? 0 : idle + 1;
            };
            const auto frames_made = [&] {
                return static_cast<std::int64_t>(block.frames.size()) / channels;
            };
            // Twice the fade is made before locking, so the output may move on by one fade's
            // length without another read being needed.
            while (!final && frames_made() < CROSSFADE_FRAMES * 2 && idle < MAX_IDLE_READS &&
                   s.keep_going)
                more();
            lock.lock();
            std::int64_t skip = 0;
            // Each unlocked read lets the output move, so skip is worked out again on every turn.
            // With source_start 1000, step 1.5 and the output at 1300 it is 200; the 1e-9 keeps a
            // quotient a hair above 200 from becoming 201.
            while (at == s.generation && !s.seek && !s.load && !s.unload && !s.rate_changed) {
                // The output took more meanwhile: the new frames start where it got to.
                skip = std::max<std::int64_t>(
                    0, static_cast<std::int64_t>(std::ceil(
                           (s.ring.next_source() - block.source_start) / block.step - 1e-9)));
                if (final || idle >= MAX_IDLE_READS || !s.keep_going ||
                    frames_made() >= skip + CROSSFADE_FRAMES)
                    break;
                lock.unlock();
                more();
                lock.lock();
            }
            if (at != s.generation || s.seek || s.load || s.unload || s.rate_changed)
                continue;
            // After an end or a stall there may be fewer frames than the output has passed; then
            // all are cut and nothing is pushed.
            skip = std::min(skip, frames_made());
            std::vector<float>& made = block.frames;
            made.erase(made.begin(), made.begin() + static_cast<std::ptrdiff_t>(skip * channels));
            s.ring.drop_ahead(head, CROSSFADE_FRAMES);
            // From the old speed's frames into the new ones, so that the change does not click.
            const auto fade = static_cast<std::int64_t>(std::min(head.size(), made.size()) /
                                                        static_cast<std::size_t>(channels));
            for (std::int64_t i = 0; i < fade; ++i) {
                // The weight reaches neither 0 nor 1: a fade of 4 frames gives 0.2, 0.4, 0.6 and
                // 0.8.
                const auto w = static_cast<float>(i + 1) / static_cast<float>(fade + 1);
                for (int c = 0; c < channels; ++c) {
                    const auto k = static_cast<std::size_t>(i * channels + c);
                    made[k] = head[k] * (1.0F - w) + made[k] * w;
                }
            }
            ended = false;
            if (!made.empty())
                s.ring.push(std::move(made),
                            block.source_start + static_cast<double>(skip) * block.step,
                            block.step);
            if (final)
                finish(at);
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
        // A speed change is not tested here: the block follows on from the queued ones, and the
        // next pass makes the unplayed part again at the new speed.
        if (at != s.generation || s.seek || s.load || s.unload)
            continue;
        if (!block.frames.empty())
            s.ring.push(std::move(block.frames), block.source_start, block.step);
        if (final) {
            finish(at);
        } else if (count == 0 && !decoder.ended() && s.keep_going) {
            // Neither samples nor an end (a stream that stalls): let the others in.
            lock.unlock();
            // While the ring is short the wait returns at once, so without this pause a stalled
            // stream would keep the thread spinning.
            QThread::msleep(5);
            lock.lock();
        }
    }
}

} // namespace orvalis
