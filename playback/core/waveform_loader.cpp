/*
 * Runs one decode at a time on its own thread, fed through a single waiting slot. Callers fill or
 * empty the slot under the mutex and lower the keep-going flag. The thread sleeps until the slot
 * is filled, takes the request, raises the flag and decodes unlocked; a decode that finds the flag
 * lowered afterwards sends nothing.
 */
#include "playback/core/waveform_loader.h"

#include "playback/core/waveform_decoder.h"

#include <utility>

namespace orvalis {

std::optional<QVector<float>> WaveformLoader::decode_for_view(const QString& path,
                                                              const std::atomic<bool>* keep_going) {
    return WaveformDecoder::decode(path, WaveformDecoder::Reading::Automatic, keep_going);
}

WaveformLoader::WaveformLoader(DecodeFunction decode, QObject* parent)
    : WorkerThread(parent), _decode(std::move(decode)) {}

// The slot is filled before the notification and the start, so run() finds the request even if it
// was not yet asleep.
void WaveformLoader::request(const QString& path, quint64 generation) {
    {
        const std::lock_guard<std::mutex> lock(_mutex);
        _waiting = Request{path, generation};
        _keep_going = false;
    }
    _wake.notify_one();
    if (!isRunning())
        start();
}

void WaveformLoader::cancel() {
    const std::lock_guard<std::mutex> lock(_mutex);
    _waiting.reset();
    _keep_going = false;
}

void WaveformLoader::_on_stop() {
    {
        // Under the lock, so that the thread cannot go to sleep between its look at the
        // flag and this wake-up.
        const std::lock_guard<std::mutex> lock(_mutex);
        _waiting.reset();
        _keep_going = false;
    }
    _wake.notify_one();
}

void WaveformLoader::run() {
    while (!_stop_requested()) {
        Request next;
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _wake.wait(lock, [this] { return _stop_requested() || _waiting.has_value(); });
            if (_stop_requested())
                return;
            next = std::move(*_waiting);
            _waiting.reset();
            // Raised under the same lock that empties the slot, so a later request() or cancel()
            // lowers it for this decode.
            _keep_going = true;
        }
        const auto samples = _decode(next.path, &_keep_going);
        if (!_keep_going)
            continue; // replaced, cleared or shut down meanwhile
        if (samples)
            emit decoded(next.generation, true, *samples);
        else
            emit decoded(next.generation, false, {});
    }
}

} // namespace orvalis
