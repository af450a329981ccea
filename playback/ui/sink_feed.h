#pragma once

#include <QIODevice>

#include <atomic>

namespace orvalis {

class FrameSource;

// The device QAudioSink pulls from: the engine's frames as float bytes, counting what it
// gave so that the output can tell how much the device still holds.
class SinkFeed : public QIODevice {
    Q_OBJECT

public:
    explicit SinkFeed(FrameSource* source);

    // Frames given since the last reset_count.
    qint64 given() const { return _given.load(); }
    void reset_count() { _given = 0; }

protected:
    qint64 readData(char* data, qint64 max) override;
    qint64 writeData(const char*, qint64) override { return -1; }
    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override;

private:
    FrameSource* _source;
    std::atomic<qint64> _given{0};
};

} // namespace orvalis
