#pragma once

#include "base/worker_thread.h"

#include <QByteArray>

#include <cstdint>

namespace orvalis {

// Reads the raw input reports of one pedal (its first matching interface) for the raw
// monitor, as they come, unpadded.
class HidTestWorker : public WorkerThread {
    Q_OBJECT

public:
    HidTestWorker(std::uint16_t vid, std::uint16_t pid, QObject* parent = nullptr);
    ~HidTestWorker() override;

    // Sleep between polls when no report was waiting; a stop is seen within one of them.
    static constexpr int POLL_MS = 10;

signals:
    void raw_data(const QByteArray& report);

protected:
    void run() override;

private:
    std::uint16_t _vid;
    std::uint16_t _pid;
};

} // namespace orvalis
