#pragma once

#include "base/worker_thread.h"
#include "playback/core/playback_failure.h"

#include <QString>

#include <memory>
#include <optional>

namespace orvalis {

struct EngineShared;

// The engine's decoding thread: opens the file, seeks, decodes and stretches into the
// shared queue, keeping it QUEUE_MS ahead of the output, and sleeps while it is full. It
// holds only the shared state, so it may outlive an engine that gave up waiting for it.
class DecodeWorker : public WorkerThread {
    Q_OBJECT

public:
    explicit DecodeWorker(std::shared_ptr<EngineShared> shared);

signals:
    // The file of this load is open: its length as its header tells it, and its rate.
    void opened(quint64 load, qint64 length_ms, int rate);
    // The file of this load cannot play.
    void open_failed(quint64 load, const orvalis::PlaybackFailure& failure);
    // The stream of this generation has ended at end_ms, short of its length or broken off
    // where a failure comes with it.
    void ended(quint64 generation, qint64 end_ms,
               const std::optional<orvalis::PlaybackFailure>& failure);

protected:
    void run() override;
    void _on_stop() override;

private:
    std::shared_ptr<EngineShared> _shared;
};

} // namespace orvalis
