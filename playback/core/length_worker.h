#pragma once

#include "base/worker_thread.h"

#include <QString>

namespace orvalis {

// Measures the length of the file being played (MediaLength: the header's when it can be
// believed, else read from the stream), beside the decoding, so that the player shows the
// length the table and the list file have.
class LengthWorker : public WorkerThread {
    Q_OBJECT

public:
    LengthWorker(const QString& path, quint64 load);

signals:
    // In milliseconds; not sent when nothing gives a length.
    void measured(quint64 load, qint64 ms);

protected:
    void run() override;

private:
    QString _path;
    quint64 _load;
    std::atomic<bool> _keep_going{true};
    void _on_stop() override { _keep_going = false; }
};

} // namespace orvalis
