#pragma once

#include <QString>
#include <QtGlobal>

#include <functional>

namespace orvalis {

// What the engine offers an output: its frames, taken when the device wants them, on the
// device's own thread.
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Copies up to `frames` frames (interleaved, AudioOutput::CHANNELS) into `out` and fills
    // the rest with silence; returns how many were real frames.
    virtual int pull(float* out, int frames) = 0;
    // Asked before a pull by an output that can drop what it holds: when a change wants to
    // be heard at once (a speed), it calls `drop`, which drops what the device holds and
    // returns how many of the frames taken it had not played. At most once, under the
    // source's lock, so `drop` must not wait for the source.
    virtual void drop_if_asked(const std::function<qint64()>& drop) { (void)drop; }
};

// Where the engine's sound goes: a device (the application's), or a recorder in the tests.
// Every frame is float, interleaved stereo at RATE. The engine calls it on its own thread
// (the GUI thread); what runs on the device's thread is the output's business.
class AudioOutput {
public:
    static constexpr int RATE = 48000;
    static constexpr int CHANNELS = 2;

    virtual ~AudioOutput() = default;
    // Starts taking frames from `source`, paused. False, with the output's words in `error`,
    // when there is nothing to play on.
    virtual bool open(FrameSource* source, QString* error) = 0;
    // Starts opening ahead of the first play where that takes the device a while (a sound
    // server may follow a new stream only once what it already prepared has played, up to
    // seconds). It does not wait, and open() then finishes it; a failure is open()'s to tell.
    virtual void prepare(FrameSource* source) { (void)source; }
    virtual bool is_open() const = 0;
    virtual void set_paused(bool paused) = 0;
    // Drops what the device holds and has not played yet: a seek is heard at once.
    virtual void flush() = 0;
    // Frames taken from the source that the loudspeaker has not played yet.
    virtual qint64 delay_frames() const = 0;
    // Called on the device's own thread when the device goes away (unplugged, a server
    // that ends). Set before prepare(); an output whose device cannot go drops it.
    virtual void set_lost_handler(std::function<void()> handler) { handler = nullptr; }
    // A device was chosen and another plays instead (the default one); known once open.
    virtual bool fell_back() const { return false; }
};

} // namespace orvalis
