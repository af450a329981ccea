#pragma once

#include "base/worker_thread.h"

#include <QByteArray>
#include <QString>

#include <atomic>

namespace orvalis {

// Decodes one DSS dictation into its WAV image (WavImage::decode) on a thread of its own, so
// that the window does not stall on a long file. stop() asks the decode to give up at its
// next block; the image goes back by a queued signal carrying it.
class WavImageLoader : public WorkerThread {
    Q_OBJECT

public:
    explicit WavImageLoader(QString path, QObject* parent = nullptr);

signals:
    // Sent once, unless stopped; ok is false when the file could not be decoded.
    void decoded(bool ok, const QByteArray& wav);

protected:
    void run() override;
    void on_stop() override;

private:
    const QString _path;
    std::atomic<bool> _keep_going{true};
};

} // namespace orvalis
