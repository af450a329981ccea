#pragma once

#include "playback/core/audio_output.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QAudioSink;
class QThread;

namespace orvalis {

class SinkFeed;

// The application's output: Qt Multimedia's QAudioSink (PulseAudio on Linux, WASAPI on
// Windows) on a thread of its own with a short buffer, pulling the engine's frames. A
// device id names the chosen device; empty, or one not present, plays on the default.
class SinkOutput : public AudioOutput {
public:
    // The device's buffer, in milliseconds: every command is heard about this much later.
    static constexpr int BUFFER_MS = 20;

    explicit SinkOutput(const QByteArray& device_id = QByteArray());
    ~SinkOutput() override;

    bool open(FrameSource* source, QString* error) override;
    bool is_open() const override { return _open; }
    void set_paused(bool paused) override;
    void flush() override;
    qint64 delay_frames() const override;

    // Called on the output's thread when the device stops with an error (unplugged).
    void set_lost_handler(std::function<void()> handler) override { _lost = std::move(handler); }
    // The device actually used: the chosen one when present, else the default.
    QByteArray device_id() const { return _device_id; }
    QString device_name() const { return _device_name; }
    // The chosen device was not present, and the default plays instead.
    bool fell_back() const override { return _fell_back; }

private:
    void _start_sink();

    QByteArray _wanted;
    QByteArray _device_id;
    QString _device_name;
    bool _fell_back = false;
    bool _open = false;
    bool _paused = true;
    std::unique_ptr<QThread> _thread;
    QAudioSink* _sink = nullptr; // lives on _thread
    SinkFeed* _feed = nullptr;   // lives on _thread
    std::function<void()> _lost;
};

} // namespace orvalis
