/*
 * Runs one loop that turns requests in the shared state into decoder work: a load or unload goes
 * first, then a seek, then a change of speed, and one more decoded block when nothing is asked.
 * Requests and the queue are handled under the lock, while opening, decoding, stretching and
 * signals happen with it released. A decoded block is therefore checked against the state again
 * before it is queued.
 */
#include "playback/decode_worker.h"

#include "playback/engine_shared.h"
#include "playback/speed_stage.h"
#include "playback/stream_decoder.h"

#include <utility>

namespace orvalis {

DecodeWorker::DecodeWorker(std::shared_ptr<EngineShared> shared) : _shared(std::move(shared)) {}

void DecodeWorker::on_stop() {
    // With the lock held, the thread cannot be between testing its wait condition and falling
    // asleep, where the wake-up would be lost.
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
    // A rate of 0 gives 0 instead of a division by zero; 22050 samples at 44100 Hz give 500.
    const auto ms_of = [&decoder](std::int64_t samples) {
        return decoder.rate() > 0 ? samples * 1000 / decoder.rate() : 0;
    };

    std::unique_lock<std::mutex> lock(s.lock);
    while (true) {
        // With no stream open, or after its end, only a request or quitting wakes the thread; a
        // low queue does not.
        s.wake.wait(lock, [&] {
            return s.quit || s.load || s.unload || s.seek || s.rate_changed ||
                   (open && !ended && s.ring.fill() < s.queue_frames);
        });
        if (s.quit)
            break;
        if (s.load || s.unload) {
            // An unload alone leaves the path empty, so the decoder is closed and nothing is
            // opened; with both set, the load is carried out.
            const std::optional<QString> path = std::exchange(s.load, std::nullopt);
            s.unload = false;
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
            // If the load count changed during the open, this result is dropped without a signal
            // and the stream stays marked as not open.
            if (load != s.loads || !path)
                continue;
            open = !failure;
            // A waiting seek is only looked at here: the queue starts at its target, and the next
            // round moves the decoder there.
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
        // Requests that need a stream are dropped, or the wait would return at once for them
        // forever; a later load reads the current rate itself.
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
            // The stage restarts from where the decoder now stands, not from the requested target,
            // in case the two differ.
            stage.restart(decoder.next_sample());
            ended = false;
            lock.lock();
            continue;
        }
        if (s.rate_changed) {
            s.rate_changed = false;
            const double rate = s.rate;
            lock.unlock();
            if (stage.set_speed(rate)) {
                decoder.seek(stage.resume_position());
                stage.restart(decoder.next_sample());
            }
            lock.lock();
            continue;
        }
        // One block more.
        const std::uint64_t at = generation;
        lock.unlock();
        planes[0].clear();
        planes[1].clear();
        const int count = decoder.read(planes);
        // An empty read is final only if the decoder has ended; the stage then runs once more with
        // a count of 0 and the final flag.
        const bool final = count == 0 && decoder.ended();
        block.frames.clear();
        if (count > 0 || final)
            stage.process(planes, count, final, block);
        lock.lock();
        if (at != s.generation || s.seek || s.load || s.unload)
            continue;
        if (!block.frames.empty())
            s.ring.push(std::move(block.frames), block.source_start, block.step);
        if (final) {
            ended = true;
            s.ring.push_end();
            const std::optional<PlaybackFailure> failure = decoder.end_failure();
            const qint64 end_ms = ms_of(decoder.next_sample());
            lock.unlock();
            // The local flag hides the signal of the same name, hence this->.
            emit this->ended(at, end_ms, failure ? static_cast<int>(failure->kind) : -1,
                             failure ? failure->cut_ms : 0, failure ? failure->detail : QString());
            lock.lock();
        } else if (count == 0 && !decoder.ended() && s.keep_going) {
            // Neither samples nor an end (a stream that stalls): let the others in.
            lock.unlock();
            QThread::msleep(5);
            lock.lock();
        }
    }
}

} // namespace orvalis
