#pragma once

#include "playback/core/audio_output.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

struct pa_context;
struct pa_stream;
struct pa_threaded_mainloop;
struct pa_time_event;

namespace orvalis {

// The output on Linux: a PulseAudio stream of its own, with a short buffer that starts
// as soon as it holds a few milliseconds. A seek flushes it (so the new place is heard at
// once), a pause corks it (so nothing is dropped or heard twice), and its latency is what
// the server reports. It takes the engine's frames on PulseAudio's thread; while corked
// that thread sleeps. prepare() connects it on a thread of its own: an idle sink that
// renders ahead in long blocks takes a new stream in only when the block it is in has
// played (a null sink: up to 2 s), so the stream is there before the first play.
class PulseOutput : public AudioOutput {
public:
    // The stream's target length and the least it starts playing with, in milliseconds.
    static constexpr int TARGET_MS = 12;
    static constexpr int START_MS = 2;
    // The server asks for more once this much has played.
    static constexpr int REQUEST_MS = 4;
    // How soon the output asks again when the engine had nothing for it (after a seek).
    static constexpr int RETRY_MS = 1;

    // `device` is a sink's name; empty (or one not present) plays on the default sink.
    explicit PulseOutput(const QByteArray& device = QByteArray());
    ~PulseOutput() override;
    PulseOutput(const PulseOutput&) = delete;
    PulseOutput& operator=(const PulseOutput&) = delete;

    bool open(FrameSource* source, QString* error) override;
    void prepare(FrameSource* source) override;
    // False while prepare() is still connecting.
    bool is_open() const override { return !_opening() && _stream != nullptr; }
    void set_paused(bool paused) override;
    void flush() override;
    qint64 delay_frames() const override;

    // Called on PulseAudio's thread when the server or the device goes away. Set before
    // prepare().
    void set_lost_handler(std::function<void()> handler) override { _lost = std::move(handler); }
    // The chosen sink was not there, and the default plays instead (known once open).
    bool fell_back() const override { return !_opening() && _fell_back; }
    QByteArray device() const { return _device; }
    // The last open failed because no server answered (or libpulse is missing), not
    // because the server refused the stream.
    bool no_server() const { return !_opening() && _no_server; }

private:
    static void _on_context(pa_context* context, void* self);
    static void _on_stream(pa_stream* stream, void* self);
    static void _on_write(pa_stream* stream, std::size_t bytes, void* self);
    static void _on_moved(pa_stream* stream, void* self);
    void _tell_lost();
    void _feed(std::size_t bytes);
    void _arm_retry();
    void _close();
    bool _connect(QString* error);
    bool _opening() const {
        return _opener.joinable() && !_opener_done.load(std::memory_order_acquire);
    }
    // Waits for prepare()'s connecting, if any.
    void _finish_opening();

    QByteArray _device;
    bool _fell_back = false;
    bool _no_server = false;
    FrameSource* _source = nullptr;
    pa_threaded_mainloop* _loop = nullptr;
    pa_context* _context = nullptr;
    pa_stream* _stream = nullptr;
    pa_time_event* _retry = nullptr;
    bool _corked = true;
    // Flushed, and nothing written since: the retry asks until the server has room.
    bool _flushed = false;
    bool _lost_told = false;
    // Open and playing: a failure from now on is a device gone, not a device missing.
    bool _ready = false;
    std::vector<float> _buffer;
    std::function<void()> _lost;
    // prepare()'s connecting; what it sets is read here only once it is done.
    std::thread _opener;
    std::atomic<bool> _opener_done{false};
};

} // namespace orvalis
