/*
 * Plays the float frames of a FrameSource on a PulseAudio sink. _connect() builds main loop,
 * context and stream in that order, either on a helper thread started by prepare() or inside
 * open(), and leaves the stream corked until set_paused(false). From then on the server's write
 * requests and a retry timer, both on PulseAudio's thread, run _feed(), which pulls frames and
 * writes them. The main loop's lock guards the stream and the flags shared with that thread;
 * opening, pausing, flushing and destruction first join the helper thread.
 */
#include "playback/ui/pulse_output.h"

#include "playback/ui/pulse_library.h"

#include <pulse/pulseaudio.h>

#include <algorithm>

namespace orvalis {

namespace {

// One sample for each channel. PulseAudio counts in bytes and the source in frames, so this
// converts between the two.
constexpr std::size_t FRAME_BYTES = sizeof(float) * AudioOutput::CHANNELS;

// Multiplies before dividing so that the milliseconds are not rounded away. With two channels at
// 48000 Hz, 20 ms would be 8 * 48000 * 20 / 1000 = 7680 bytes.
std::uint32_t bytes_of_ms(int ms) {
    return static_cast<std::uint32_t>(FRAME_BYTES * AudioOutput::RATE * ms / 1000);
}

// Lets an operation sent to the server go without waiting for it: the server takes it in
// order with what the stream sends after it. Waiting is no choice here: on PulseAudio's own
// thread it would never return, and on the GUI thread every seek and pause would wait for
// the server's round trip.
void release(pa_operation* operation) {
    // A request that could not be sent yields null, which pa_operation_unref does not accept.
    // Dropping the reference does not cancel the operation.
    if (operation != nullptr)
        pa_operation_unref(operation);
}

} // namespace

// Only stores the sink's name; an empty one stands for the server's default sink. Nothing is
// connected before prepare() or open().
PulseOutput::PulseOutput(const QByteArray& device) : _device(device) {}

PulseOutput::~PulseOutput() {
    // Joined first: the helper thread may still be filling the fields that _close() frees, and
    // destroying a joinable std::thread ends the program.
    _finish_opening();
    _close();
}

void PulseOutput::_finish_opening() {
    if (_opener.joinable())
        _opener.join();
}

void PulseOutput::prepare(FrameSource* source) {
    if (_opening())
        return;
    // A helper that has finished is still joinable, and assigning a new thread over it would end
    // the program.
    _finish_opening();
    if (_stream != nullptr)
        return;
    _source = source;
    _opener_done.store(false, std::memory_order_relaxed);
    // The result is dropped here because open() tries again when no stream came of it, and reports
    // the error then.
    _opener = std::thread([this] {
        (void)_connect(nullptr);
        // The release order publishes what _connect() wrote to a thread that reads the flag with
        // acquire.
        _opener_done.store(true, std::memory_order_release);
    });
}

// Must be called with the main loop's lock released, since it waits for PulseAudio's thread to end
// and that thread needs the lock to get there. Whatever part of the connection exists is undone,
// stream before context before loop; a second call finds no loop and does nothing.
void PulseOutput::_close() {
    if (_loop == nullptr)
        return;
    pa_threaded_mainloop_lock(_loop);
    _ready = false;
    if (_retry != nullptr) {
        // The timer belongs to this loop, so it goes before the loop does; the null pointer makes
        // _arm_retry() create a new one after a reopening.
        pa_threaded_mainloop_get_api(_loop)->time_free(_retry);
        _retry = nullptr;
    }
    if (_stream != nullptr) {
        // Cleared before disconnecting, which itself changes the state and would otherwise call
        // back into this object.
        pa_stream_set_write_callback(_stream, nullptr, nullptr);
        pa_stream_set_state_callback(_stream, nullptr, nullptr);
        pa_stream_set_moved_callback(_stream, nullptr, nullptr);
        pa_stream_disconnect(_stream);
        pa_stream_unref(_stream);
        _stream = nullptr;
    }
    if (_context != nullptr) {
        pa_context_set_state_callback(_context, nullptr, nullptr);
        pa_context_disconnect(_context);
        pa_context_unref(_context);
        _context = nullptr;
    }
    pa_threaded_mainloop_unlock(_loop);
    pa_threaded_mainloop_stop(_loop);
    pa_threaded_mainloop_free(_loop);
    _loop = nullptr;
}

void PulseOutput::_on_context(pa_context* context, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    const pa_context_state_t state = pa_context_get_state(context);
    if (state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED)
        out->_tell_lost();
    // Wakes _connect(), which sleeps in pa_threaded_mainloop_wait and reads the state again.
    pa_threaded_mainloop_signal(out->_loop, 0);
}

void PulseOutput::_on_stream(pa_stream* stream, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    const pa_stream_state_t state = pa_stream_get_state(stream);
    if (state == PA_STREAM_FAILED || state == PA_STREAM_TERMINATED)
        out->_tell_lost();
    pa_threaded_mainloop_signal(out->_loop, 0);
}

// On PulseAudio's thread, its lock held.
void PulseOutput::_tell_lost() {
    // While opening, _ready is false and the failure travels through _connect()'s result instead.
    // _lost_told keeps a dying server, which fails both stream and context, from being reported
    // twice. The handler runs with the lock held, on a thread that may not wait for the server.
    if (_ready && !_lost_told && _lost) {
        _lost_told = true;
        _lost();
    }
}

// The server moved the stream to another sink: when the chosen one is gone (the server
// moves what played there to its default rather than end it), it counts as lost; a move
// the user made while it is there does not.
void PulseOutput::_on_moved(pa_stream* stream, void* self) {
    auto* out = static_cast<PulseOutput*>(self);
    const char* now = pa_stream_get_device_name(stream);
    if (out->_device.isEmpty() || out->_fell_back || (now != nullptr && out->_device == now))
        return;
    pa_operation* asking = pa_context_get_sink_info_by_name(
        out->_context, out->_device.constData(),
        [](pa_context*, const pa_sink_info*, int eol, void* self) {
            // A sink that exists arrives with eol 0, followed by a positive eol for the end of the
            // list; a negative one means the lookup failed, as it does for a sink that is gone.
            if (eol < 0)
                static_cast<PulseOutput*>(self)->_tell_lost();
        },
        out);
    release(asking);
}

void PulseOutput::_on_write(pa_stream*, std::size_t bytes, void* self) {
    static_cast<PulseOutput*>(self)->_feed(bytes);
}

// On PulseAudio's thread, its lock held.
void PulseOutput::_feed(std::size_t bytes) {
    if (_stream == nullptr || _corked)
        return;
    // Rounds down to whole frames: with 8-byte frames, a request of 4100 bytes gives 512.
    const std::size_t frames = bytes / FRAME_BYTES;
    // A speed change: what the stream holds is dropped, and the new speed written from the
    // place heard, as after a seek: once the server has taken the flush.
    bool dropped = false;
    _source->drop_if_asked([this, &dropped] {
        // Latency is read before the flush, which discards the very audio it measures. Returned in
        // frames, it tells the source how far what is heard lags behind what was written: 50,000
        // µs at 48000 Hz is 2400 frames. Unknown or negative latency counts as 0.
        pa_usec_t latency = 0;
        int negative = 0;
        const bool known = pa_stream_get_latency(_stream, &latency, &negative) >= 0;
        release(pa_stream_flush(_stream, nullptr, nullptr));
        _flushed = true;
        dropped = true;
        return known && negative == 0 ? static_cast<qint64>(latency * RATE / PA_USEC_PER_SEC) : 0;
    });
    if (dropped) {
        _arm_retry();
        return;
    }
    // Tested after the drop above, so a speed change is taken up even when there is no room for a
    // frame.
    if (frames == 0)
        return;
    _buffer.resize(frames * CHANNELS);
    const int got = _source->pull(_buffer.data(), static_cast<int>(frames));
    if (got > 0)
        _flushed = false;
    // With no free callback PulseAudio copies the data, so _buffer can be reused at the next call.
    if (got > 0)
        pa_stream_write(_stream, _buffer.data(), static_cast<std::size_t>(got) * FRAME_BYTES,
                        nullptr, 0, PA_SEEK_RELATIVE);
    // The server asks again only once it has played some: an engine that had nothing yet
    // (a seek) is asked again shortly, until it has.
    if (static_cast<std::size_t>(got) < frames)
        _arm_retry();
}

void PulseOutput::_arm_retry() {
    // An absolute time on PulseAudio's clock. The one timer is moved rather than joined by others,
    // so arming it twice still gives one firing.
    const pa_usec_t when = pa_rtclock_now() + RETRY_MS * PA_USEC_PER_MSEC;
    if (_retry == nullptr) {
        _retry = pa_context_rttime_new(
            _context, when,
            [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* self) {
                auto* out = static_cast<PulseOutput*>(self);
                if (out->_stream == nullptr || out->_corked)
                    return;
                // The largest size_t is PulseAudio's error value and must not be taken for room.
                // With no room the timer lapses, unless a flush is still waiting for its first new
                // frames.
                const std::size_t room = pa_stream_writable_size(out->_stream);
                if (room != static_cast<std::size_t>(-1) && room > 0)
                    out->_feed(room);
                else if (out->_flushed)
                    out->_arm_retry(); // the server has not asked again since the flush
            },
            this);
    } else {
        pa_context_rttime_restart(_context, _retry, when);
    }
}

// Blocks until a running preparation ends. If that gave a stream, it is kept along with the source
// passed to prepare().
bool PulseOutput::open(FrameSource* source, QString* error) {
    _finish_opening();
    if (_stream != nullptr)
        return true;
    // Not prepared, or that failed (the server may be there by now).
    _source = source;
    return _connect(error);
}

bool PulseOutput::_connect(QString* error) {
    // Calls _close(), which is why the failing paths below release the lock before coming here. A
    // null error is the case of prepare().
    const auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        _close();
        return false;
    };
    // Until the server has answered, a failure means there is none to play on.
    const auto no_server = [&](const QString& why) {
        _no_server = true;
        return fail(why);
    };
    _no_server = false;
    if (!PulseLibrary::load())
        return no_server(QStringLiteral("libpulse cannot be loaded"));
    _loop = pa_threaded_mainloop_new();
    if (_loop == nullptr)
        return fail(QStringLiteral("pa_threaded_mainloop_new"));
    pa_proplist* props = pa_proplist_new();
    pa_proplist_sets(props, PA_PROP_APPLICATION_NAME, "Orvalis");
    pa_proplist_sets(props, PA_PROP_MEDIA_ROLE, "music");
    _context = pa_context_new_with_proplist(pa_threaded_mainloop_get_api(_loop), "Orvalis", props);
    pa_proplist_free(props);
    if (_context == nullptr)
        return fail(QStringLiteral("pa_context_new"));
    pa_context_set_state_callback(_context, &PulseOutput::_on_context, this);
    if (pa_context_connect(_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return no_server(QString::fromUtf8(pa_strerror(pa_context_errno(_context))));
    // Taken before the thread starts, so no state change can slip in between reading the state and
    // waiting; the wait releases the lock while it sleeps.
    pa_threaded_mainloop_lock(_loop);
    if (pa_threaded_mainloop_start(_loop) < 0) {
        pa_threaded_mainloop_unlock(_loop);
        return fail(QStringLiteral("pa_threaded_mainloop_start"));
    }
    while (true) {
        const pa_context_state_t state = pa_context_get_state(_context);
        if (state == PA_CONTEXT_READY)
            break;
        if (!PA_CONTEXT_IS_GOOD(state)) {
            // Copied while the context still exists; fail() destroys it.
            const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
            pa_threaded_mainloop_unlock(_loop);
            return no_server(why);
        }
        pa_threaded_mainloop_wait(_loop);
    }
    const pa_sample_spec sample_format{PA_SAMPLE_FLOAT32NE, static_cast<std::uint32_t>(RATE),
                                       static_cast<std::uint8_t>(CHANNELS)};
    _stream = pa_stream_new(_context, "Dictée", &sample_format, nullptr);
    if (_stream == nullptr) {
        const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
        pa_threaded_mainloop_unlock(_loop);
        return fail(why);
    }
    pa_stream_set_state_callback(_stream, &PulseOutput::_on_stream, this);
    pa_stream_set_write_callback(_stream, &PulseOutput::_on_write, this);
    pa_stream_set_moved_callback(_stream, &PulseOutput::_on_moved, this);
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    // The server tries to keep tlength buffered, starts playing once prebuf has been written, and
    // asks for at least minreq at a time.
    attr.tlength = bytes_of_ms(TARGET_MS);
    attr.prebuf = bytes_of_ms(START_MS);
    attr.minreq = bytes_of_ms(REQUEST_MS);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // The timing flags let pa_stream_get_latency answer from a local estimate instead of a round
    // trip, and allow that time to run backwards.
    const auto flags = static_cast<pa_stream_flags_t>(
        PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING |
        PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
    const auto connect_to = [&](const char* sink) {
        return pa_stream_connect_playback(_stream, sink, &attr, flags, nullptr, nullptr) >= 0;
    };
    bool connected = false;
    pa_stream_state_t state = PA_STREAM_UNCONNECTED;
    if (!_device.isEmpty()) {
        if (connect_to(_device.constData())) {
            while ((state = pa_stream_get_state(_stream)) == PA_STREAM_CREATING)
                pa_threaded_mainloop_wait(_loop);
            connected = state == PA_STREAM_READY;
        }
        if (!connected) {
            // The chosen sink is not there: the default one, and say so.
            _fell_back = true;
            // The abandoned stream must not report its own end. A new one is needed because a
            // PulseAudio stream can be connected only once.
            pa_stream_set_state_callback(_stream, nullptr, nullptr);
            pa_stream_set_write_callback(_stream, nullptr, nullptr);
            pa_stream_disconnect(_stream);
            pa_stream_unref(_stream);
            _stream = pa_stream_new(_context, "Dictée", &sample_format, nullptr);
            if (_stream == nullptr) {
                pa_threaded_mainloop_unlock(_loop);
                return fail(QStringLiteral("pa_stream_new"));
            }
            pa_stream_set_state_callback(_stream, &PulseOutput::_on_stream, this);
            pa_stream_set_write_callback(_stream, &PulseOutput::_on_write, this);
        }
    }
    // Reached with no chosen sink or after the fallback; a null name asks for the server's
    // default.
    if (!connected) {
        if (!connect_to(nullptr)) {
            const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
            pa_threaded_mainloop_unlock(_loop);
            return fail(why);
        }
        while ((state = pa_stream_get_state(_stream)) == PA_STREAM_CREATING)
            pa_threaded_mainloop_wait(_loop);
        if (state != PA_STREAM_READY) {
            const QString why = QString::fromUtf8(pa_strerror(pa_context_errno(_context)));
            pa_threaded_mainloop_unlock(_loop);
            return fail(why);
        }
    }
    // Matches PA_STREAM_START_CORKED. Both flags are set under the lock, and from here on a
    // failure counts as a loss.
    _corked = true;
    _ready = true;
    pa_threaded_mainloop_unlock(_loop);
    return true;
}

void PulseOutput::set_paused(bool paused) {
    _finish_opening();
    if (_stream == nullptr)
        return;
    pa_threaded_mainloop_lock(_loop);
    if (paused != _corked) {
        // Set before _feed(), which returns at once while the stream is marked corked.
        _corked = paused;
        release(pa_stream_cork(_stream, paused ? 1 : 0, nullptr, nullptr));
        if (!paused) {
            // Requests that came during the pause were ignored and may not be repeated, so the
            // free room is filled here.
            const std::size_t room = pa_stream_writable_size(_stream);
            if (room != static_cast<std::size_t>(-1) && room > 0)
                _feed(room);
        }
    }
    pa_threaded_mainloop_unlock(_loop);
}

void PulseOutput::flush() {
    _finish_opening();
    if (_stream == nullptr)
        return;
    pa_threaded_mainloop_lock(_loop);
    release(pa_stream_flush(_stream, nullptr, nullptr));
    // Keeps the retry timer going until new frames are written. While paused no timer is needed,
    // as set_paused(false) feeds the stream itself.
    _flushed = true;
    if (!_corked)
        _arm_retry();
    pa_threaded_mainloop_unlock(_loop);
}

qint64 PulseOutput::delay_frames() const {
    if (!is_open())
        return 0;
    pa_threaded_mainloop_lock(_loop);
    pa_usec_t latency = 0;
    int negative = 0;
    const bool known = pa_stream_get_latency(_stream, &latency, &negative) >= 0;
    pa_threaded_mainloop_unlock(_loop);
    // No timing may have arrived from the server yet; 0 then means that no delay is known.
    if (!known || negative != 0)
        return 0;
    return static_cast<qint64>(latency * RATE / PA_USEC_PER_SEC);
}

} // namespace orvalis
