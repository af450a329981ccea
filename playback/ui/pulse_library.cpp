/*
 * Gives the program its own definitions of the PulseAudio functions it calls, so that libpulse is
 * needed at run time only once one of them is used. A call enters a forwarder, which the first
 * time asks symbol() for the real address; that goes through PulseLibrary::load(), which names and
 * loads the one shared QLibrary. The address, or its absence, then stays in the forwarder's
 * static. Without an address the call returns failure<ret>(), so callers meet an ordinary error.
 * Each signature given to the macro has to match PulseAudio's header, which declares the same
 * names.
 */
#include "playback/ui/pulse_library.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <QFunctionPointer>
#include <QLibrary>

#include <type_traits>

namespace orvalis {

namespace {

// The single QLibrary that load() configures and symbol() reads. As a function-local static it is
// built at the first call, so code that runs during static initialisation cannot reach it too
// early.
QLibrary& library() {
    // QLibrary's destructor does not unload, and nothing here calls unload(), so the addresses
    // kept by the forwarders stay valid until the process ends.
    static QLibrary pulse;
    return pulse;
}

// load() has to come first: until it has run, library() has no file name to resolve from. The
// result is null both when the library is missing and when it is there but lacks the function; the
// forwarder treats the two alike.
QFunctionPointer symbol(const char* name) {
    return PulseLibrary::load() ? library().resolve(name) : nullptr;
}

// What a call returns when the library is missing: PulseAudio's own failures.
template <typename R> R failure() {
    // The branch is chosen at compile time from the return type alone. The two state enums need
    // their own because their zero value means unconnected, not failed. An int gets a negative
    // code, so a test such as pa_context_connect(...) < 0 sees the failure. Other types get R{}: a
    // null pointer from pa_mainloop_new, 0 from pa_rtclock_now. For void no branch applies and the
    // function simply ends.
    if constexpr (std::is_same_v<R, pa_context_state_t>)
        return PA_CONTEXT_FAILED;
    else if constexpr (std::is_same_v<R, pa_stream_state_t>)
        return PA_STREAM_FAILED;
    else if constexpr (std::is_same_v<R, int>)
        return -PA_ERR_NOTSUPPORTED;
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace

// The outcome is final for the process: after a failed first try, later calls return false without
// looking again, so a library installed meanwhile is found only after a restart. A thread that
// calls during the loading waits for its result, as C++ guarantees for a local static.
bool PulseLibrary::load() {
    // Made once, whichever thread asks first.
    static const bool loaded = [] {
        // Version 0 makes Qt look for libpulse.so.0, the runtime name; the bare libpulse.so
        // usually comes with the development files alone. This must precede load().
        library().setFileNameAndVersion(QStringLiteral("pulse"), 0);
        return library().load();
    }();
    return loaded;
}

} // namespace orvalis

// NOLINTBEGIN(bugprone-macro-parentheses): params is a parameter list, parentheses and all.
// Each forwarder finds its function once, on its first call.
#define ORVALIS_PULSE(ret, name, params, args)                                                     \
    extern "C" ret name params {                                                                   \
        using Function = ret(*) params;                                                            \
        static const auto target = reinterpret_cast<Function>(orvalis::symbol(#name));             \
        return target ? target args : orvalis::failure<ret>();                                     \
    }
// NOLINTEND(bugprone-macro-parentheses)

// Main loops
ORVALIS_PULSE(pa_mainloop*, pa_mainloop_new, (void), ())
ORVALIS_PULSE(void, pa_mainloop_free, (pa_mainloop * m), (m))
ORVALIS_PULSE(pa_mainloop_api*, pa_mainloop_get_api, (pa_mainloop * m), (m))
ORVALIS_PULSE(int, pa_mainloop_prepare, (pa_mainloop * m, int timeout), (m, timeout))
ORVALIS_PULSE(int, pa_mainloop_poll, (pa_mainloop * m), (m))
ORVALIS_PULSE(int, pa_mainloop_dispatch, (pa_mainloop * m), (m))
ORVALIS_PULSE(pa_threaded_mainloop*, pa_threaded_mainloop_new, (void), ())
ORVALIS_PULSE(void, pa_threaded_mainloop_free, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(pa_mainloop_api*, pa_threaded_mainloop_get_api, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(int, pa_threaded_mainloop_start, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(void, pa_threaded_mainloop_stop, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(void, pa_threaded_mainloop_lock, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(void, pa_threaded_mainloop_unlock, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(void, pa_threaded_mainloop_wait, (pa_threaded_mainloop * m), (m))
ORVALIS_PULSE(void, pa_threaded_mainloop_signal, (pa_threaded_mainloop * m, int wait_for_accept),
              (m, wait_for_accept))

// Properties, clock, errors
ORVALIS_PULSE(pa_proplist*, pa_proplist_new, (void), ())
ORVALIS_PULSE(void, pa_proplist_free, (pa_proplist * p), (p))
ORVALIS_PULSE(int, pa_proplist_sets, (pa_proplist * p, const char* key, const char* value),
              (p, key, value))
ORVALIS_PULSE(pa_usec_t, pa_rtclock_now, (void), ())
ORVALIS_PULSE(const char*, pa_strerror, (int error), (error))
ORVALIS_PULSE(void, pa_operation_cancel, (pa_operation * o), (o))
ORVALIS_PULSE(void, pa_operation_unref, (pa_operation * o), (o))

// Contexts
ORVALIS_PULSE(pa_context*, pa_context_new, (pa_mainloop_api * mainloop, const char* name),
              (mainloop, name))
ORVALIS_PULSE(pa_context*, pa_context_new_with_proplist,
              (pa_mainloop_api * mainloop, const char* name, const pa_proplist* proplist),
              (mainloop, name, proplist))
ORVALIS_PULSE(void, pa_context_unref, (pa_context * c), (c))
ORVALIS_PULSE(int, pa_context_connect,
              (pa_context * c, const char* server, pa_context_flags_t flags,
               const pa_spawn_api* api),
              (c, server, flags, api))
ORVALIS_PULSE(void, pa_context_disconnect, (pa_context * c), (c))
ORVALIS_PULSE(int, pa_context_errno, (const pa_context* c), (c))
ORVALIS_PULSE(pa_context_state_t, pa_context_get_state, (const pa_context* c), (c))
ORVALIS_PULSE(void, pa_context_set_state_callback,
              (pa_context * c, pa_context_notify_cb_t cb, void* userdata), (c, cb, userdata))
ORVALIS_PULSE(pa_operation*, pa_context_get_sink_info_list,
              (pa_context * c, pa_sink_info_cb_t cb, void* userdata), (c, cb, userdata))
ORVALIS_PULSE(pa_operation*, pa_context_get_sink_info_by_name,
              (pa_context * c, const char* name, pa_sink_info_cb_t cb, void* userdata),
              (c, name, cb, userdata))
ORVALIS_PULSE(pa_time_event*, pa_context_rttime_new,
              (const pa_context* c, pa_usec_t usec, pa_time_event_cb_t cb, void* userdata),
              (c, usec, cb, userdata))
ORVALIS_PULSE(void, pa_context_rttime_restart,
              (const pa_context* c, pa_time_event* e, pa_usec_t usec), (c, e, usec))

// Streams
ORVALIS_PULSE(pa_stream*, pa_stream_new,
              (pa_context * c, const char* name, const pa_sample_spec* ss,
               const pa_channel_map* map),
              (c, name, ss, map))
ORVALIS_PULSE(void, pa_stream_unref, (pa_stream * s), (s))
ORVALIS_PULSE(int, pa_stream_connect_playback,
              (pa_stream * s, const char* dev, const pa_buffer_attr* attr, pa_stream_flags_t flags,
               const pa_cvolume* volume, pa_stream* sync_stream),
              (s, dev, attr, flags, volume, sync_stream))
ORVALIS_PULSE(int, pa_stream_disconnect, (pa_stream * s), (s))
ORVALIS_PULSE(pa_stream_state_t, pa_stream_get_state, (const pa_stream* p), (p))
ORVALIS_PULSE(void, pa_stream_set_state_callback,
              (pa_stream * s, pa_stream_notify_cb_t cb, void* userdata), (s, cb, userdata))
ORVALIS_PULSE(void, pa_stream_set_write_callback,
              (pa_stream * p, pa_stream_request_cb_t cb, void* userdata), (p, cb, userdata))
ORVALIS_PULSE(void, pa_stream_set_moved_callback,
              (pa_stream * p, pa_stream_notify_cb_t cb, void* userdata), (p, cb, userdata))
ORVALIS_PULSE(const char*, pa_stream_get_device_name, (const pa_stream* s), (s))
ORVALIS_PULSE(size_t, pa_stream_writable_size, (const pa_stream* p), (p))
ORVALIS_PULSE(int, pa_stream_write,
              (pa_stream * p, const void* data, size_t nbytes, pa_free_cb_t free_cb, int64_t offset,
               pa_seek_mode_t seek),
              (p, data, nbytes, free_cb, offset, seek))
ORVALIS_PULSE(pa_operation*, pa_stream_cork,
              (pa_stream * s, int b, pa_stream_success_cb_t cb, void* userdata),
              (s, b, cb, userdata))
ORVALIS_PULSE(pa_operation*, pa_stream_flush,
              (pa_stream * s, pa_stream_success_cb_t cb, void* userdata), (s, cb, userdata))
ORVALIS_PULSE(int, pa_stream_get_latency, (pa_stream * s, pa_usec_t* r_usec, int* negative),
              (s, r_usec, negative))
