#pragma once

#include "base/worker_thread.h"

#include <QString>

#include <memory>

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
    // A load of this generation has opened (kind −1) or failed (a PlaybackFailure::Kind);
    // the length and the cut in milliseconds, the rate of the file.
    void opened(quint64 generation, qint64 length_ms, int rate, int kind, qint64 cut_ms,
                const QString& detail);
    // The stream of this generation has ended, short of its length or broken off when
    // kind is not −1.
    void ended(quint64 generation, qint64 end_ms, int kind, qint64 cut_ms, const QString& detail);

protected:
    void run() override;
    void on_stop() override;

private:
    std::shared_ptr<EngineShared> _shared;
};

} // namespace orvalis
