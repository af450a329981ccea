/*
 * Turns a stop into a lowered flag that the decode in run() watches, and reports the result by
 * signal.
 */
#include "playback/wav_image_loader.h"

#include "playback/wav_image.h"

#include <utility>

namespace orvalis {

WavImageLoader::WavImageLoader(QString path, QObject* parent)
    : WorkerThread(parent), _path(std::move(path)) {}

void WavImageLoader::on_stop() {
    _keep_going = false;
}

void WavImageLoader::run() {
    const auto wav = WavImage::decode(_path, &_keep_going);
    // Tested after the decode, so even a finished image is dropped.
    if (stop_requested())
        return;
    if (wav)
        emit decoded(true, *wav);
    else
        emit decoded(false, {});
}

} // namespace orvalis
