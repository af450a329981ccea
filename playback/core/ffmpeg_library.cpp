/*
 * Defines FFmpeg's C functions under their own names as forwarders, so that code including
 * FFmpeg's headers calls them as usual while the libraries themselves are loaded at run time. The
 * first ordinary call goes through symbol(), which loads the four libraries once and looks the
 * function up; the forwarder keeps the pointer and later calls go straight to it. When loading
 * fails, the forwarders return failure values instead. Functions that release something, and
 * av_log_set_level, look at the loaded state and never start the loading. That state and the
 * wanted log level are the atomics shared between the forwarders and load().
 */
#include "playback/core/ffmpeg_library.h"

#include "base/platform.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QLibrary>
#include <QString>

#include <array>
#include <atomic>
#include <cerrno>
#include <mutex>
#include <type_traits>
#include <utility>

namespace orvalis {

namespace {

// The position in the array has a meaning: load() pairs each entry with a name by index and takes
// entry 0 for avutil when it sets the log level. A change of order has to be made in all these
// places together.
struct Libraries {
    // In the order they depend on each other.
    std::array<QLibrary, 4> libraries;
    bool loaded = false;
};

// The major number comes from the headers this was compiled with. With "avcodec" and 61 the result
// is "avcodec-61" on Windows and plain "avcodec" elsewhere, where load() hands the number to
// QLibrary separately.
QString library_name(const char* name, int major) {
    // Windows builds of FFmpeg put the major version into the file name.
    if (HOST_PLATFORM == Platform::Windows)
        return QStringLiteral("%1-%2").arg(QLatin1String(name)).arg(major);
    return QLatin1String(name);
}

// Gives a reference to the one set of libraries, which load() fills in and symbol() searches.
Libraries& libraries() {
    // Built on the first call, not at program start, and the language makes that first
    // construction safe between threads. QLibrary's destructor does not unload, so the function
    // pointers the forwarders keep do not depend on this object's lifetime.
    static Libraries libs;
    return libs;
}

// Raised by load() once all four libraries are in. It is atomic because is_loaded() reads it
// without passing through the once flag, on whatever thread the forwarder was called.
std::atomic<bool> g_loaded{false};
// A log level asked for before the libraries were loaded, applied when they are.
std::atomic<int> g_log_level{AV_LOG_INFO};

} // namespace

// Tries the loading once per process and then only reports how it went. A failure is final:
// libraries installed later are not found until the program is started again.
bool FfmpegLibrary::load() {
    static std::once_flag once;
    // Threads that come here during the first attempt wait for it to end, so none of them reads
    // g_loaded half way. Nothing inside may call load() or symbol(), which would wait on this same
    // flag.
    std::call_once(once, [] {
        Libraries& libs = libraries();
        // The majors must be those of the headers: callers read fields of structures such as
        // AVFormatContext directly, and another major version may lay them out differently.
        const std::pair<const char*, int> names[] = {{"avutil", LIBAVUTIL_VERSION_MAJOR},
                                                     {"swresample", LIBSWRESAMPLE_VERSION_MAJOR},
                                                     {"avcodec", LIBAVCODEC_VERSION_MAJOR},
                                                     {"avformat", LIBAVFORMAT_VERSION_MAJOR}};
        bool ok = true;
        for (std::size_t i = 0; i < libs.libraries.size(); ++i) {
            QLibrary& library = libs.libraries[i];
            // On Windows the version is already part of the name. Elsewhere QLibrary builds the
            // versioned name itself, on Linux libavcodec.so.61 for major 61, so a library of
            // another major is not picked up by its plain name.
            if (HOST_PLATFORM == Platform::Windows)
                library.setFileName(library_name(names[i].first, names[i].second));
            else
                library.setFileNameAndVersion(library_name(names[i].first, names[i].second),
                                              names[i].second);
            // After the first failure the && skips the remaining loads. If swresample is missing,
            // avutil stays loaded but avcodec and avformat are not tried, and the result is false.
            ok = ok && library.load();
        }
        libs.loaded = ok;
        if (ok) {
            using SetLevel = void (*)(int);
            // Looked up in avutil directly, since symbol() would enter load() again from inside
            // the once call. The level goes in before g_loaded is raised, so the first forwarded
            // call already runs with it.
            if (auto set_level =
                    reinterpret_cast<SetLevel>(libs.libraries[0].resolve("av_log_set_level")))
                set_level(g_log_level.load());
        }
        // Set last: whoever sees true can count on all four libraries being loaded.
        g_loaded = ok;
    });
    return g_loaded;
}

// Only looks, and never loads. It is false before the first load() as well as after a failed one.
bool FfmpegLibrary::is_loaded() {
    return g_loaded;
}

// Finds a function by its exported name, loading the libraries first if need be. Null means that
// they could not be loaded or that none of them has the name; a forwarder keeps that null for the
// rest of the process and goes on returning its failure value.
QFunctionPointer FfmpegLibrary::symbol(const char* name) {
    if (!load())
        return nullptr;
    // The forwarders do not say which library a function belongs to, so each is asked in turn and
    // the first that has the name wins. This costs little, as a forwarder asks once.
    for (QLibrary& library : libraries().libraries) {
        if (QFunctionPointer function = library.resolve(name))
            return function;
    }
    return nullptr;
}

namespace {

// What a call returns when the libraries are missing: FFmpeg's own failures.
template <typename R> R failure() {
    // The choice is made at compile time because one branch's value would not convert to another's
    // type. Pointers give null, as a failed allocation does; int gives a negative error code,
    // which checks like "r < 0" catch; int64_t, unsigned and enums give zero. So with the
    // libraries missing, FfmpegInput::open gets null from av_malloc and returns false before it
    // reaches avformat_open_input, leaving open_error() at 0.
    if constexpr (std::is_pointer_v<R>)
        return nullptr;
    else if constexpr (std::is_same_v<R, int>)
        return AVERROR(ENOSYS);
    else if constexpr (!std::is_void_v<R>)
        return R{};
}

} // namespace

} // namespace orvalis

// NOLINTBEGIN(bugprone-macro-parentheses): params is a parameter list, parentheses and all.
// Each forwarder finds its function once, on its first call.
#define ORVALIS_FFMPEG(ret, name, params, args)                                                    \
    extern "C" ret name params {                                                                   \
        using Function = ret(*) params;                                                            \
        static const auto target =                                                                 \
            reinterpret_cast<Function>(orvalis::FfmpegLibrary::symbol(#name));                     \
        return target ? target args : orvalis::failure<ret>();                                     \
    }
// A call that lets something go does nothing while the libraries are not loaded: nothing of
// theirs can exist then, and a player ended without ever decoding a lossy file (at every
// close of the window) must not load them just to free empty fields.
#define ORVALIS_FFMPEG_RELEASE(name, params, args)                                                 \
    extern "C" void name params {                                                                  \
        if (!orvalis::FfmpegLibrary::is_loaded())                                                  \
            return;                                                                                \
        using Function = void(*) params;                                                           \
        static const auto target =                                                                 \
            reinterpret_cast<Function>(orvalis::FfmpegLibrary::symbol(#name));                     \
        if (target)                                                                                \
            target args;                                                                           \
    }
// NOLINTEND(bugprone-macro-parentheses)

// libavutil
ORVALIS_FFMPEG(void*, av_malloc, (size_t size), (size))
ORVALIS_FFMPEG_RELEASE(av_free, (void* ptr), (ptr))
ORVALIS_FFMPEG_RELEASE(av_freep, (void* ptr), (ptr))
ORVALIS_FFMPEG(AVFrame*, av_frame_alloc, (void), ())
ORVALIS_FFMPEG_RELEASE(av_frame_free, (AVFrame * *frame), (frame))
ORVALIS_FFMPEG(enum AVSampleFormat, av_get_packed_sample_fmt, (enum AVSampleFormat sample_fmt),
               (sample_fmt))
ORVALIS_FFMPEG(int, av_sample_fmt_is_planar, (enum AVSampleFormat sample_fmt), (sample_fmt))
ORVALIS_FFMPEG(int64_t, av_rescale_q, (int64_t a, AVRational bq, AVRational cq), (a, bq, cq))
ORVALIS_FFMPEG(int64_t, av_rescale, (int64_t a, int64_t b, int64_t c), (a, b, c))
ORVALIS_FFMPEG_RELEASE(av_frame_unref, (AVFrame * frame), (frame))
ORVALIS_FFMPEG(int, av_strerror, (int errnum, char* errbuf, size_t errbuf_size),
               (errnum, errbuf, errbuf_size))
ORVALIS_FFMPEG(void, av_channel_layout_default, (AVChannelLayout * ch_layout, int nb_channels),
               (ch_layout, nb_channels))
ORVALIS_FFMPEG_RELEASE(av_channel_layout_uninit, (AVChannelLayout * channel_layout),
                       (channel_layout))
ORVALIS_FFMPEG(int, av_channel_layout_copy, (AVChannelLayout * dst, const AVChannelLayout* src),
               (dst, src))
ORVALIS_FFMPEG(int, av_dict_set,
               (AVDictionary * *pm, const char* key, const char* value, int flags),
               (pm, key, value, flags))
ORVALIS_FFMPEG_RELEASE(av_dict_free, (AVDictionary * *m), (m))
ORVALIS_FFMPEG(int, av_channel_layout_compare,
               (const AVChannelLayout* chl, const AVChannelLayout* chl1), (chl, chl1))

// The level is kept for libraries not loaded yet: setting it must not load them.
extern "C" void av_log_set_level(int level) {
    // Stored in either case. FfmpegInput::quiet_logging may run before anything is loaded; load()
    // then reads the level here and applies it.
    orvalis::g_log_level = level;
    if (orvalis::FfmpegLibrary::is_loaded()) {
        using Function = void (*)(int);
        // Must stay behind the is_loaded() check: the static is set on the first pass and kept,
        // and symbol() would load the libraries.
        static const auto target =
            reinterpret_cast<Function>(orvalis::FfmpegLibrary::symbol("av_log_set_level"));
        if (target)
            target(level);
    }
}

// libswresample
ORVALIS_FFMPEG(int, swr_alloc_set_opts2,
               (struct SwrContext * *ps, AVChannelLayout* out_ch_layout,
                enum AVSampleFormat out_sample_fmt, int out_sample_rate,
                AVChannelLayout* in_ch_layout, enum AVSampleFormat in_sample_fmt,
                int in_sample_rate, int log_offset, void* log_ctx),
               (ps, out_ch_layout, out_sample_fmt, out_sample_rate, in_ch_layout, in_sample_fmt,
                in_sample_rate, log_offset, log_ctx))
ORVALIS_FFMPEG(int, swr_convert,
               (struct SwrContext * s, uint8_t** out, int out_count, const uint8_t** in,
                int in_count),
               (s, out, out_count, in, in_count))
ORVALIS_FFMPEG_RELEASE(swr_free, (struct SwrContext * *s), (s))
ORVALIS_FFMPEG(int, swr_get_out_samples, (struct SwrContext * s, int in_samples), (s, in_samples))
ORVALIS_FFMPEG(int, swr_init, (struct SwrContext * s), (s))

// libavcodec
ORVALIS_FFMPEG(AVPacket*, av_packet_alloc, (void), ())
ORVALIS_FFMPEG_RELEASE(av_packet_free, (AVPacket * *pkt), (pkt))
ORVALIS_FFMPEG(uint8_t*, av_packet_get_side_data,
               (const AVPacket* pkt, enum AVPacketSideDataType type, size_t* size),
               (pkt, type, size))
ORVALIS_FFMPEG(uint8_t*, av_packet_new_side_data,
               (AVPacket * pkt, enum AVPacketSideDataType type, size_t size), (pkt, type, size))
ORVALIS_FFMPEG(int, av_packet_shrink_side_data,
               (AVPacket * pkt, enum AVPacketSideDataType type, size_t size), (pkt, type, size))
ORVALIS_FFMPEG_RELEASE(av_packet_unref, (AVPacket * pkt), (pkt))
ORVALIS_FFMPEG(int, av_vorbis_parse_frame,
               (AVVorbisParseContext * s, const uint8_t* buf, int buf_size), (s, buf, buf_size))
ORVALIS_FFMPEG_RELEASE(av_vorbis_parse_free, (AVVorbisParseContext * *s), (s))
ORVALIS_FFMPEG(AVVorbisParseContext*, av_vorbis_parse_init,
               (const uint8_t* extradata, int extradata_size), (extradata, extradata_size))
ORVALIS_FFMPEG(void, av_vorbis_parse_reset, (AVVorbisParseContext * s), (s))
ORVALIS_FFMPEG(AVCodecContext*, avcodec_alloc_context3, (const AVCodec* codec), (codec))
ORVALIS_FFMPEG(void, avcodec_flush_buffers, (AVCodecContext * avctx), (avctx))
ORVALIS_FFMPEG(const char*, avcodec_get_name, (enum AVCodecID id), (id))
ORVALIS_FFMPEG(int, av_get_audio_frame_duration2, (AVCodecParameters * par, int frame_bytes),
               (par, frame_bytes))
ORVALIS_FFMPEG(const AVCodec*, avcodec_find_decoder, (enum AVCodecID id), (id))
ORVALIS_FFMPEG_RELEASE(avcodec_free_context, (AVCodecContext * *avctx), (avctx))
ORVALIS_FFMPEG(int, avcodec_open2,
               (AVCodecContext * avctx, const AVCodec* codec, AVDictionary** options),
               (avctx, codec, options))
ORVALIS_FFMPEG(int, avcodec_parameters_to_context,
               (AVCodecContext * codec, const AVCodecParameters* par), (codec, par))
ORVALIS_FFMPEG(int, avcodec_receive_frame, (AVCodecContext * avctx, AVFrame* frame), (avctx, frame))
ORVALIS_FFMPEG(int, avcodec_send_packet, (AVCodecContext * avctx, const AVPacket* avpkt),
               (avctx, avpkt))

// libavformat
ORVALIS_FFMPEG(int, av_find_best_stream,
               (AVFormatContext * ic, enum AVMediaType type, int wanted_stream_nb,
                int related_stream, const AVCodec** decoder_ret, int flags),
               (ic, type, wanted_stream_nb, related_stream, decoder_ret, flags))
ORVALIS_FFMPEG(int, av_read_frame, (AVFormatContext * s, AVPacket* pkt), (s, pkt))
ORVALIS_FFMPEG(int, avformat_seek_file,
               (AVFormatContext * s, int stream_index, int64_t min_ts, int64_t ts, int64_t max_ts,
                int flags),
               (s, stream_index, min_ts, ts, max_ts, flags))
ORVALIS_FFMPEG(int, av_seek_frame,
               (AVFormatContext * s, int stream_index, int64_t timestamp, int flags),
               (s, stream_index, timestamp, flags))
ORVALIS_FFMPEG_RELEASE(avformat_close_input, (AVFormatContext * *s), (s))
ORVALIS_FFMPEG(int, avformat_flush, (AVFormatContext * s), (s))
ORVALIS_FFMPEG(int, avformat_find_stream_info, (AVFormatContext * ic, AVDictionary** options),
               (ic, options))
ORVALIS_FFMPEG(int, avformat_open_input,
               (AVFormatContext * *ps, const char* url, const AVInputFormat* fmt,
                AVDictionary** options),
               (ps, url, fmt, options))
ORVALIS_FFMPEG(unsigned, avformat_version, (void), ())
ORVALIS_FFMPEG(AVFormatContext*, avformat_alloc_context, (void), ())
ORVALIS_FFMPEG(int, avformat_index_get_entries_count, (const AVStream* st), (st))
ORVALIS_FFMPEG(const AVIndexEntry*, avformat_index_get_entry, (AVStream * st, int idx), (st, idx))
ORVALIS_FFMPEG(AVIOContext*, avio_alloc_context,
               (unsigned char* buffer, int buffer_size, int write_flag, void* opaque,
                int (*read_packet)(void* opaque, uint8_t* buf, int buf_size),
                int (*write_packet)(void* opaque, uint8_t* buf, int buf_size),
                int64_t (*seek)(void* opaque, int64_t offset, int whence)),
               (buffer, buffer_size, write_flag, opaque, read_packet, write_packet, seek))
ORVALIS_FFMPEG_RELEASE(avio_context_free, (AVIOContext * *s), (s))
ORVALIS_FFMPEG(int, avio_feof, (AVIOContext * s), (s))
ORVALIS_FFMPEG(int64_t, avio_seek, (AVIOContext * s, int64_t offset, int whence),
               (s, offset, whence))
