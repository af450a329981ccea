/*
 * Defines the ALSA functions the program uses under their own C names, so that callers include
 * ALSA's header and call them as usual without linking to libasound. Each forwarder generated by
 * ORVALIS_ALSA looks its target up through symbol(), which loads the library first if needed, and
 * keeps the pointer in a static. When there is no target, failure() supplies a return value of the
 * right type. The lookup is not repeated, so a function found missing stays missing for the life
 * of the process.
 */
#include "playback/core/alsa_library.h"

#include <alsa/asoundlib.h>

#include <QFunctionPointer>
#include <QLibrary>

#include <cerrno>
#include <type_traits>

namespace orvalis {

namespace {

// Built on first use, so a forwarder called during static initialisation still finds it
// constructed. Destroying a QLibrary does not unload the library, so the pointers kept by the
// forwarders stay valid.
QLibrary& library() {
    static QLibrary alsa;
    return alsa;
}

// Null when the library cannot be loaded or when it lacks this one function; in the second case
// the other forwarders still work.
QFunctionPointer symbol(const char* name) {
    return AlsaLibrary::load() ? library().resolve(name) : nullptr;
}

// What a call returns when the library is missing: ALSA's own failures.
template <typename R> R failure() {
    // The type picks the value at compile time. int and snd_pcm_sframes_t get -ENOSYS, which
    // callers catch with their usual test for a negative result. The const char* case comes before
    // the general one, whose R{} would be a null pointer where snd_strerror() callers expect text.
    // For void no branch applies and nothing is returned.
    if constexpr (std::is_same_v<R, snd_pcm_state_t>)
        return SND_PCM_STATE_DISCONNECTED;
    else if constexpr (std::is_same_v<R, const char*>)
        return "libasound cannot be loaded";
    else if constexpr (std::is_integral_v<R> && std::is_signed_v<R>)
        return R{-ENOSYS};
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace

bool AlsaLibrary::load() {
    // Made once, whichever thread asks first.
    static const bool loaded = [] {
        // The major version is part of the name looked up, so this asks for libasound.so.2 and not
        // the unversioned libasound.so, which is often installed only with the development files.
        library().setFileNameAndVersion(QStringLiteral("asound"), 2);
        return library().load();
    }();
    // A failed attempt is remembered too: later calls return false without trying again.
    return loaded;
}

} // namespace orvalis

// NOLINTBEGIN(bugprone-macro-parentheses): params is a parameter list, parentheses and all.
// Each forwarder finds its function once, on its first call.
#define ORVALIS_ALSA(ret, name, params, args)                                                      \
    extern "C" ret name params {                                                                   \
        using Function = ret(*) params;                                                            \
        static const auto target = reinterpret_cast<Function>(orvalis::symbol(#name));             \
        return target ? target args : orvalis::failure<ret>();                                     \
    }
// NOLINTEND(bugprone-macro-parentheses)

ORVALIS_ALSA(const char*, snd_strerror, (int errnum), (errnum))

// Opening and setting up
ORVALIS_ALSA(int, snd_pcm_open,
             (snd_pcm_t * *pcm, const char* name, snd_pcm_stream_t stream, int mode),
             (pcm, name, stream, mode))
ORVALIS_ALSA(int, snd_pcm_close, (snd_pcm_t * pcm), (pcm))
ORVALIS_ALSA(int, snd_pcm_set_params,
             (snd_pcm_t * pcm, snd_pcm_format_t format, snd_pcm_access_t access,
              unsigned int channels, unsigned int rate, int soft_resample, unsigned int latency),
             (pcm, format, access, channels, rate, soft_resample, latency))
ORVALIS_ALSA(int, snd_pcm_get_params,
             (snd_pcm_t * pcm, snd_pcm_uframes_t* buffer_size, snd_pcm_uframes_t* period_size),
             (pcm, buffer_size, period_size))
ORVALIS_ALSA(int, snd_pcm_hw_params_malloc, (snd_pcm_hw_params_t * *params), (params))
ORVALIS_ALSA(void, snd_pcm_hw_params_free, (snd_pcm_hw_params_t * params), (params))
ORVALIS_ALSA(int, snd_pcm_hw_params_any, (snd_pcm_t * pcm, snd_pcm_hw_params_t* params),
             (pcm, params))
ORVALIS_ALSA(int, snd_pcm_hw_params_test_format,
             (snd_pcm_t * pcm, snd_pcm_hw_params_t* params, snd_pcm_format_t format),
             (pcm, params, format))
ORVALIS_ALSA(int, snd_pcm_sw_params_malloc, (snd_pcm_sw_params_t * *params), (params))
ORVALIS_ALSA(void, snd_pcm_sw_params_free, (snd_pcm_sw_params_t * params), (params))
ORVALIS_ALSA(int, snd_pcm_sw_params_current, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params),
             (pcm, params))
ORVALIS_ALSA(int, snd_pcm_sw_params_set_start_threshold,
             (snd_pcm_t * pcm, snd_pcm_sw_params_t* params, snd_pcm_uframes_t val),
             (pcm, params, val))
ORVALIS_ALSA(int, snd_pcm_sw_params, (snd_pcm_t * pcm, snd_pcm_sw_params_t* params), (pcm, params))

// Playing
ORVALIS_ALSA(int, snd_pcm_prepare, (snd_pcm_t * pcm), (pcm))
ORVALIS_ALSA(int, snd_pcm_drop, (snd_pcm_t * pcm), (pcm))
ORVALIS_ALSA(int, snd_pcm_recover, (snd_pcm_t * pcm, int err, int silent), (pcm, err, silent))
ORVALIS_ALSA(snd_pcm_sframes_t, snd_pcm_avail, (snd_pcm_t * pcm), (pcm))
ORVALIS_ALSA(int, snd_pcm_avail_delay,
             (snd_pcm_t * pcm, snd_pcm_sframes_t* availp, snd_pcm_sframes_t* delayp),
             (pcm, availp, delayp))
ORVALIS_ALSA(snd_pcm_sframes_t, snd_pcm_writei,
             (snd_pcm_t * pcm, const void* buffer, snd_pcm_uframes_t size), (pcm, buffer, size))
