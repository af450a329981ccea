#pragma once

#include <QByteArray>
#include <QThread>

#include <atomic>
#include <cstdint>

namespace orvalis {

// Reads the raw input reports of one pedal (its first matching interface) for the raw
// monitor, as they come, unpadded.
class HidTestWorker : public QThread {
    Q_OBJECT

public:
    HidTestWorker(std::uint16_t vid, std::uint16_t pid, QObject* parent = nullptr);
    ~HidTestWorker() override;

    // Only lowers the running flag; the worker sees it within one 10 ms sleep.
    void stop();

signals:
    void raw_data(const QByteArray& report);

protected:
    void run() override;

private:
    bool _is_running() const { return _running.load() && !_stop_requested.load(); }

    std::uint16_t _vid;
    std::uint16_t _pid;
    std::atomic<bool> _running{false};
    // Keeps a stop() that comes before run() has begun from being lost.
    std::atomic<bool> _stop_requested{false};
};

} // namespace orvalis
