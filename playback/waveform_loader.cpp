/*
 * Runs one decode on the thread and emits decoded once with the generation it was given, even
 * after a stop.
 */
#include "playback/waveform_loader.h"

#include "playback/waveform_decoder.h"

namespace orvalis {

WaveformLoader::WaveformLoader(const QString& path, quint64 generation, QObject* parent)
    : QThread(parent), _path(path), _generation(generation) {}

void WaveformLoader::run() {
    const auto samples =
        WaveformDecoder::decode(_path, WaveformDecoder::Reading::Automatic, &_running);
    // The flag is read again because stop() may come after the decode's last look at it; the
    // result then counts as failed.
    if (samples && _running)
        emit decoded(_generation, true, *samples);
    else
        emit decoded(_generation, false, {});
}

} // namespace orvalis
