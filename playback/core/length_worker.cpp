/*
 * Hands the load number back with the measured length, rounded to milliseconds; a stop lowers the
 * flag the reading polls, and nothing is sent.
 */
#include "playback/core/length_worker.h"

#include "playback/core/media_length.h"

#include <cmath>

namespace orvalis {

LengthWorker::LengthWorker(const QString& path, quint64 load) : _path(path), _load(load) {}

void LengthWorker::run() {
    const std::optional<double> seconds = MediaLength::seconds(_path, &_keep_going);
    if (seconds && !_stop_requested())
        emit measured(_load, static_cast<qint64>(std::llround(*seconds * 1000.0)));
}

} // namespace orvalis
