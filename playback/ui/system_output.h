#pragma once

#include "playback/core/audio_output.h"
#include "playback/ui/pulse_output.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace orvalis {

// The output on Linux: PulseAudio's (PipeWire's) server, or ALSA's default device where
// no server answers (a desktop without one, a window manager on ALSA alone). The choice is
// made at each open until one works, then kept for this output's life; a lost device
// makes the panel a new output, which chooses again.
class SystemOutput : public AudioOutput {
public:
    // `device` is a PulseAudio sink's name; empty for the default sink.
    explicit SystemOutput(const QByteArray& device = QByteArray());
    ~SystemOutput() override;
    SystemOutput(const SystemOutput&) = delete;
    SystemOutput& operator=(const SystemOutput&) = delete;

    bool open(FrameSource* source, QString* error) override;
    void prepare(FrameSource* source) override;
    bool is_open() const override;
    void set_paused(bool paused) override;
    void flush() override;
    qint64 delay_frames() const override;

    // Called on the playing device's thread when it goes away. Set before prepare().
    void set_lost_handler(std::function<void()> handler) override;
    // A sink was chosen and something else plays: the default sink, or ALSA's device.
    bool fell_back() const override;

private:
    AudioOutput& _active() const;

    QByteArray _device;
    std::unique_ptr<PulseOutput> _pulse;
    std::unique_ptr<AudioOutput> _alsa;
    std::function<void()> _lost;
};

} // namespace orvalis
