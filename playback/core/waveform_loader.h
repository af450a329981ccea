#pragma once

#include "base/worker_thread.h"

#include <QString>
#include <QVector>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

namespace orvalis {

// Decodes files for the waveform view on one thread of its own, one file at a time, so
// that a long file does not freeze the window and decodes never overlap. It holds at
// most one request besides the running one: a newer request replaces the waiting one and
// asks the running one to stop. Results go back by a queued signal carrying values; the
// loader never touches the view. Its owner gives it up through WorkerThread::retire().
class WaveformLoader : public WorkerThread {
    Q_OBJECT

public:
    // Reduces one file; lowering keep_going asks it to give up at its next block.
    using DecodeFunction = std::function<std::optional<QVector<float>>(
        const QString& path, const std::atomic<bool>* keep_going)>;

    // WaveformDecoder::decode, the way the view reads files.
    static std::optional<QVector<float>> decode_for_view(const QString& path,
                                                         const std::atomic<bool>* keep_going);

    explicit WaveformLoader(DecodeFunction decode = decode_for_view, QObject* parent = nullptr);

    // Decodes `path` once the running decode, asked to stop, has ended; replaces a request
    // still waiting. Starts the thread on the first call. Returns at once.
    void request(const QString& path, quint64 generation);
    // Drops the waiting request and asks the running decode to stop; returns at once.
    void cancel();

signals:
    // Sent for every decode that was not stopped; ok is false when the file could not be
    // decoded.
    void decoded(quint64 generation, bool ok, const QVector<float>& samples);

protected:
    void run() override;
    // Drops the waiting request, stops the running decode and wakes the idle thread.
    void _on_stop() override;

private:
    struct Request {
        QString path;
        quint64 generation = 0;
    };

    const DecodeFunction _decode;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::optional<Request> _waiting; // guarded by _mutex
    // The running decode's flag; raised under _mutex when a request is taken.
    std::atomic<bool> _keep_going{true};
};

} // namespace orvalis
