#pragma once

#include "playback/core/audio_output.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// ALSA's own name for its device handle (snd_pcm_t).
struct _snd_pcm; // NOLINT(bugprone-reserved-identifier)

namespace orvalis {

// The output where no sound server answers: ALSA's default device, written by a thread of
// its own in periods of a few milliseconds, with as short a buffer as the PulseAudio
// stream's. A seek drops what the device holds; a pause drops it too but keeps what was
// not heard yet, which the resume writes first, so nothing is lost or heard twice (not
// every device can pause). Its latency is what the device reports, plus what was taken
// and not written yet.
class AlsaOutput : public AudioOutput {
public:
    // The device's buffer, in milliseconds; it is written a quarter at a time.
    static constexpr int TARGET_MS = 20;
    // How much of what was written is kept for a pause to take back, at least.
    static constexpr int KEPT_MS = 250;
    // How soon the thread asks again when the engine had nothing for it (after a seek).
    static constexpr int RETRY_MS = 1;

    // `device` is an ALSA device name; "default" is the one the system configures.
    explicit AlsaOutput(QByteArray device = QByteArrayLiteral("default"));
    ~AlsaOutput() override;
    AlsaOutput(const AlsaOutput&) = delete;
    AlsaOutput& operator=(const AlsaOutput&) = delete;

    bool open(FrameSource* source, QString* error) override;
    bool is_open() const override;
    void set_paused(bool paused) override;
    void flush() override;
    qint64 delay_frames() const override;

    // Called on the output's thread when the device goes away (unplugged, or a failure
    // that a restart does not mend). Set before open().
    void set_lost_handler(std::function<void()> handler) override { _lost = std::move(handler); }

private:
    void _run();
    // Writes what is pending, as much as the device takes; false when it took nothing.
    bool _write_pending();
    // Mends an underrun or a suspend; false when the device is gone (told once).
    bool _recover(long error);
    // Frames the device holds and has not played.
    qint64 _held() const;
    void _close();

    QByteArray _device;
    FrameSource* _source = nullptr;
    _snd_pcm* _pcm = nullptr;
    bool _s16 = false;
    std::int64_t _buffer_frames = 0;
    std::size_t _kept_samples = 0;
    std::int64_t _period_frames = 0;
    std::function<void()> _lost;

    // Everything below is the thread's and the caller's, under _lock.
    mutable std::mutex _lock;
    std::condition_variable _wake;
    bool _paused = true;
    bool _quit = false;
    bool _gone = false;
    // Frames taken from the source and not written to the device yet.
    std::vector<float> _pending;
    // The last frames written: a pause takes back what was not heard.
    std::vector<float> _written;
    std::vector<std::int16_t> _converted;
    std::thread _thread;
};

} // namespace orvalis
