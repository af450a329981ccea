/*
 * Demuxes one audio stream with libavformat and decodes it with libavcodec, packet by packet,
 * behind a private state object. open() must succeed first; it picks the stream, sets up the codec
 * and builds a fresh state. From then on next_packet() drives everything: it reads a packet,
 * records its length, position, time stamp, skip counts and mark, and sends it to the codec only
 * when asked. The accessors merely report that record until the next call overwrites it. A read or
 * decoding failure is sticky and blocks further reading and seeking until open() is called again.
 */
#include "playback/core/audio_decoder.h"

#include "playback/core/ffmpeg_input.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/vorbis_parser.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/log.h>
}

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvalis {

// `format` is borrowed from `input`, while the codec, packet, parser and frames are freed by the
// destructor. Its body runs before the members are destroyed, so the container outlives them all.
struct AudioDecoder::Private {
    FfmpegInput input; // owns the container
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    // The Ogg reader's packet lengths are estimates for Vorbis; this parser gives the true ones.
    AVVorbisParseContext* vorbis = nullptr;
    int stream = -1;
    // Set once the end has been reached and the codec emptied, so the drain happens once; a seek
    // clears it.
    bool drained = false;
    bool failed = false;
    std::int64_t duration = 0;
    AudioDecoder::Skip skip;
    std::int64_t position = -1;
    std::int64_t timestamp = INT64_MIN;
    std::uint32_t mark = 0;
    std::vector<AVFrame*> frames; // owned; reused from packet to packet
    // The first `used` entries of `frames` belong to the last packet; the others are spares kept
    // for later packets.
    std::size_t used = 0;

    // The FFmpeg free functions accept null, so a state left half built by a failed open() is
    // released the same way.
    ~Private() {
        for (AVFrame* f : frames)
            av_frame_free(&f);
        av_packet_free(&packet);
        av_vorbis_parse_free(&vorbis);
        avcodec_free_context(&codec);
    }

    // Takes every frame the decoder has ready. False on a decoding failure.
    bool receive() {
        while (true) {
            // A spare is allocated before asking, since the decoder needs somewhere to write. If
            // it has nothing more to give, the spare stays in the pool and `used` does not count
            // it.
            if (used == frames.size())
                frames.push_back(av_frame_alloc());
            AVFrame* frame = frames[used];
            if (frame == nullptr)
                return false;
            const int r = avcodec_receive_frame(codec, frame);
            // EAGAIN means the decoder wants another packet, EOF that a drain is complete; both
            // are the normal way out of this loop.
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            ++used;
        }
    }
};

// The state exists from construction, so the accessors can be called before open(); they find null
// pointers and zeros in it.
AudioDecoder::AudioDecoder() : d(std::make_unique<Private>()) {}

AudioDecoder::~AudioDecoder() = default;

bool AudioDecoder::open(const QString& path, const std::atomic<bool>* keep_going) {
    d = std::make_unique<Private>();
    if (!d->input.open(path, {keep_going, 0}))
        return false;
    d->format = d->input.format();
    // Readers that index every packet they pass (Ogg) would keep up to a megabyte each;
    // the waveform reads several at once and seeks only right after opening.
    d->format->max_index_size = 16 * 1024;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    // Some containers (MP3, FLAC) give the rate and channels only from their first packets.
    if ((d->stream < 0 || d->format->streams[d->stream]->codecpar->sample_rate <= 0 ||
         d->format->streams[d->stream]->codecpar->ch_layout.nb_channels <= 0) &&
        avformat_find_stream_info(d->format, nullptr) < 0)
        return false;
    d->input.packet_read();
    // Chosen again because probing may have found streams, or parameters, that were not known at
    // the first choice.
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->stream < 0)
        return false;
    AVStream* stream = d->format->streams[d->stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return false;
    d->codec = avcodec_alloc_context3(codec);
    if (d->codec == nullptr || avcodec_parameters_to_context(d->codec, stream->codecpar) < 0)
        return false;
    // Audio decoders do not thread; the parallel waveform brings its own threads.
    d->codec->thread_count = 1;
    if (avcodec_open2(d->codec, codec, nullptr) < 0)
        return false;
    // Tells the demuxer it may drop packets of the other streams; next_packet() still checks the
    // index of each packet it gets.
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        if (static_cast<int>(i) != d->stream)
            d->format->streams[i]->discard = AVDISCARD_ALL;
    }
    d->packet = av_packet_alloc();
    if (stream->codecpar->codec_id == AV_CODEC_ID_VORBIS) {
        d->vorbis =
            av_vorbis_parse_init(stream->codecpar->extradata, stream->codecpar->extradata_size);
        if (d->vorbis == nullptr)
            return false;
    }
    return d->packet != nullptr && d->codec->sample_rate > 0 && d->codec->ch_layout.nb_channels > 0;
}

int AudioDecoder::sample_rate() const {
    return d->codec != nullptr ? d->codec->sample_rate : 0;
}

QString AudioDecoder::codec_name() const {
    return d->codec != nullptr && d->codec->codec != nullptr
               ? QString::fromLatin1(d->codec->codec->name)
               : QString();
}

int AudioDecoder::channels() const {
    return d->codec != nullptr ? d->codec->ch_layout.nb_channels : 0;
}

double AudioDecoder::container_seconds() const {
    // An unknown duration is a negative value in FFmpeg, so this test covers it as well as zero.
    if (d->format == nullptr || d->format->duration <= 0)
        return 0.0;
    return static_cast<double>(d->format->duration) / AV_TIME_BASE;
}

std::int64_t AudioDecoder::estimated_frames() const {
    if (d->codec == nullptr)
        return 0;
    const AVStream* stream = d->format->streams[d->stream];
    // The stream's own duration is preferred, converted from its time base: 90000 ticks of 1/1000
    // s at 48000 Hz give 4320000 samples. Otherwise the container's length is used, which gives 0
    // when that is unknown too.
    if (stream->duration > 0)
        return av_rescale_q(stream->duration, stream->time_base,
                            AVRational{1, d->codec->sample_rate});
    return static_cast<std::int64_t>(container_seconds() * d->codec->sample_rate);
}

namespace {

std::uint32_t fingerprint(const AVPacket& packet) {
    // FNV-1a over the position, the size and the first and last bytes.
    std::uint32_t h = 2166136261u;
    const auto add = [&h](std::uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i, v >>= 8)
            h = (h ^ static_cast<std::uint32_t>(v & 0xff)) * 16777619u;
    };
    add(static_cast<std::uint64_t>(packet.pos), 8);
    add(static_cast<std::uint64_t>(packet.size), 4);
    // A packet shorter than 32 bytes has some bytes hashed twice, and an empty one contributes
    // only its position and size.
    const int ends = std::min(packet.size, 16);
    for (int i = 0; i < ends; ++i) {
        add(packet.data[i], 1);
        add(packet.data[packet.size - 1 - i], 1);
    }
    // 0 is kept for "no packet", so a real packet whose hash comes out as 0 is given 1.
    return h == 0 ? 1 : h;
}

AudioDecoder::Skip skip_of(const AVPacket& packet) {
    std::size_t size = 0;
    const std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // Only the two 32-bit counts at the front are read, so 8 bytes are enough here.
    if (skip == nullptr || size < 8)
        return {};
    // Bytes are widened before shifting so that a high top byte cannot turn the count negative.
    // The bytes 0x51, 0x04, 0, 0 read as 1105.
    const auto le32 = [skip](int at) {
        return std::int64_t(skip[at]) | std::int64_t(skip[at + 1]) << 8 |
               std::int64_t(skip[at + 2]) << 16 | std::int64_t(skip[at + 3]) << 24;
    };
    return {le32(0), le32(4)};
}

bool set_skip(AVPacket& packet, const AudioDecoder::Skip& skip) {
    if (skip.start == 0 && skip.end == 0) {
        // Shrunk to nothing, the side data is no longer read.
        av_packet_shrink_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 0);
        return true;
    }
    std::size_t size = 0;
    std::uint8_t* data = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    // FFmpeg's full layout is 10 bytes: the two counts, then two reason bytes, which the fill
    // below leaves at 0. An entry already large enough is overwritten in place.
    if (data == nullptr || size < 10) {
        data = av_packet_new_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, 10);
        if (data == nullptr)
            return false;
    }
    std::fill(data, data + 10, std::uint8_t{0});
    for (int i = 0; i < 4; ++i) {
        data[i] = static_cast<std::uint8_t>(skip.start >> (8 * i));
        data[4 + i] = static_cast<std::uint8_t>(skip.end >> (8 * i));
    }
    return true;
}

} // namespace

bool AudioDecoder::next_packet(bool decode, const Skip* skip) {
    // Cleared before any early return, so a call that fails or finds the end leaves nothing of the
    // previous packet in the accessors.
    d->used = 0;
    d->duration = 0;
    d->skip = {};
    d->position = -1;
    d->timestamp = INT64_MIN;
    d->mark = 0;
    if (d->format == nullptr || d->failed || d->drained)
        return false;
    if (d->input.give_up_now()) {
        d->failed = true;
        return false;
    }
    while (true) {
        const int r = av_read_frame(d->format, d->packet);
        if (d->input.given_up()) {
            d->failed = true;
            return false;
        }
        // A read error with the input at its end counts as the end of the file, not as a failure.
        if (r == AVERROR_EOF || (r < 0 && avio_feof(d->format->pb))) {
            d->drained = true;
            // A null packet puts the decoder into draining, which releases the frames it still
            // held back. If there are any, this call returns true with no packet data recorded,
            // and the next one returns false.
            if (avcodec_send_packet(d->codec, nullptr) < 0 || !d->receive()) {
                d->failed = true;
                return false;
            }
            return d->used > 0;
        }
        if (r < 0) {
            d->failed = true;
            return false;
        }
        d->input.packet_read();
        if (d->packet->stream_index == d->stream)
            break;
        av_packet_unref(d->packet);
    }
    // In samples: the stream's time base is the rate in most containers, not in all (MP3).
    const AVRational tb = d->format->streams[d->stream]->time_base;
    // For example, 368640 ticks of 1/14112000 s at 44100 Hz are 1152 samples.
    d->duration = d->packet->duration > 0
                      ? av_rescale_q(d->packet->duration, tb, AVRational{1, d->codec->sample_rate})
                      : 0;
    // A Vorbis packet's length depends on the block before it, so the parser must see every packet
    // in order, even those not decoded, and is reset by a seek. Its negative error codes become 0.
    if (d->vorbis != nullptr)
        d->duration =
            std::max(0, av_vorbis_parse_frame(d->vorbis, d->packet->data, d->packet->size));
    // Read before set_skip() changes the packet, so packet_skip() reports what the file asked for
    // even when the caller replaces it.
    d->skip = skip_of(*d->packet);
    d->position = d->packet->pos;
    d->timestamp = d->packet->pts != AV_NOPTS_VALUE ? d->packet->pts : INT64_MIN;
    d->mark = fingerprint(*d->packet);
    bool ok = skip == nullptr || set_skip(*d->packet, *skip);
    if (ok && decode) {
        // receive() empties the decoder after each send, so it has room for this packet. It also
        // runs after a damaged packet, when it may simply find no frames.
        const int r = avcodec_send_packet(d->codec, d->packet);
        // A damaged packet is dropped as the decoder does in a straight run; only a
        // decoder that cannot go on stops the reading.
        ok = (r >= 0 || r == AVERROR_INVALIDDATA) && d->receive();
    }
    av_packet_unref(d->packet);
    if (!ok)
        d->failed = true;
    return ok;
}

bool AudioDecoder::seek(std::int64_t position, std::int64_t timestamp) {
    if (d->format == nullptr || d->failed)
        return false;
    d->drained = false;
    if (d->vorbis != nullptr)
        av_vorbis_parse_reset(d->vorbis);
    // The MP3 reader has no seeking of its own that lands on a given frame; its frames
    // start anywhere, and the parser finds them again from the byte given.
    if (std::strcmp(d->format->iformat->name, "mp3") == 0) {
        return position >= 0 && av_seek_frame(d->format, -1, position, AVSEEK_FLAG_BYTE) >= 0;
    }
    // Without a time stamp there is no target, and subtracting from INT64_MIN below would
    // overflow. Like other refused seeks, this does not set `failed`.
    if (timestamp == INT64_MIN)
        return false;
    const AVStream* stream = d->format->streams[d->stream];
    // Half a second early: the page or block found may start after the packet.
    const std::int64_t early = av_rescale_q(
        d->codec->sample_rate / 2, AVRational{1, d->codec->sample_rate}, stream->time_base);
    // With a time base of 1/1000 s the margin is 500 ticks, so time stamp 10000 looks for a point
    // at or before 9500.
    return av_seek_frame(d->format, d->stream, timestamp - early, AVSEEK_FLAG_BACKWARD) >= 0;
}

// Unlike seek(), this takes no half-second margin and has no byte path for MP3. Sample 96000 at
// 48000 Hz becomes 2000 in a time base of 1/1000 s, and the reading lands at or before it where
// the container allows.
bool AudioDecoder::seek_to_sample(std::int64_t sample) {
    if (d->format == nullptr || d->failed)
        return false;
    d->drained = false;
    if (d->vorbis != nullptr)
        av_vorbis_parse_reset(d->vorbis);
    const AVStream* stream = d->format->streams[d->stream];
    const std::int64_t timestamp =
        av_rescale_q(sample, AVRational{1, d->codec->sample_rate}, stream->time_base);
    return av_seek_frame(d->format, d->stream, timestamp, AVSEEK_FLAG_BACKWARD) >= 0;
}

std::int64_t AudioDecoder::packet_duration() const {
    return d->duration;
}

AudioDecoder::Skip AudioDecoder::packet_skip() const {
    return d->skip;
}

std::int64_t AudioDecoder::packet_position() const {
    return d->position;
}

std::int64_t AudioDecoder::packet_timestamp() const {
    return d->timestamp;
}

std::uint32_t AudioDecoder::packet_mark() const {
    return d->mark;
}

int AudioDecoder::frame_count() const {
    return static_cast<int>(d->used);
}

// The index is not checked and must be below frame_count(). The frame is reused, so the reference
// holds the same sound only until the next next_packet() or open().
const AVFrame& AudioDecoder::frame(int index) const {
    return *d->frames[static_cast<std::size_t>(index)];
}

bool AudioDecoder::failed() const {
    return d->failed;
}

bool AudioDecoder::given_up() const {
    return d->input.given_up();
}

// Still owned by the decoder: null before open(), and not to be kept past another open() or the
// decoder's end.
AVFormatContext* AudioDecoder::format() const {
    return d->format;
}

int AudioDecoder::stream_index() const {
    return d->stream;
}

namespace {

// Dividing by the size of the negative range maps the lowest integer to exactly -1.0 and the
// highest to just under 1.0: for 16 bits, 32767 gives about 0.99997. Unsigned 8-bit samples are
// first centred on 128. Floating-point samples pass unchanged, even beyond 1.0.
template <typename T> double scaled(T v);
template <> double scaled(std::uint8_t v) {
    return (static_cast<double>(v) - 128.0) / 128.0;
}
template <> double scaled(std::int16_t v) {
    return static_cast<double>(v) / 32768.0;
}
template <> double scaled(std::int32_t v) {
    return static_cast<double>(v) / 2147483648.0;
}
template <> double scaled(std::int64_t v) {
    return static_cast<double>(v) / 9223372036854775808.0;
}
template <> double scaled(float v) {
    return static_cast<double>(v);
}
template <> double scaled(double v) {
    return v;
}

float finite_mean(double sum, int channels) {
    const float mean = static_cast<float>(sum / channels);
    return std::isfinite(mean) ? mean : 0.0f;
}

// Applied to each channel before summing, so one bad channel does not silence the rest: NaN and
// 0.5 average to 0.25.
double finite(double v) {
    return std::isfinite(v) ? v : 0.0;
}

template <typename T> float mean_of(const AVFrame& frame, bool planar, int i) {
    const int channels = frame.ch_layout.nb_channels;
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) {
        // Planar audio has one array per channel; packed audio interleaves them in the first, so
        // channel 1 of stereo frame 10 is element 21. `extended_data` also reaches channels beyond
        // the eight that `data` can hold.
        const T v = planar ? reinterpret_cast<const T*>(frame.extended_data[c])[i]
                           : reinterpret_cast<const T*>(frame.extended_data[0])[i * channels + c];
        sum += finite(scaled(v));
    }
    return finite_mean(sum, channels);
}

} // namespace

float AudioDecoder::mean_at(const AVFrame& frame, int index) {
    if (frame.ch_layout.nb_channels <= 0 || index < 0 || index >= frame.nb_samples)
        return 0.0f;
    const auto format = static_cast<AVSampleFormat>(frame.format);
    const bool planar = av_sample_fmt_is_planar(format) != 0;
    // Switching on the packed format lets each case serve both layouts, with `planar` passed along
    // to pick the indexing. A sample format not listed gives silence.
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return mean_of<std::uint8_t>(frame, planar, index);
    case AV_SAMPLE_FMT_S16:
        return mean_of<std::int16_t>(frame, planar, index);
    case AV_SAMPLE_FMT_S32:
        return mean_of<std::int32_t>(frame, planar, index);
    case AV_SAMPLE_FMT_S64:
        return mean_of<std::int64_t>(frame, planar, index);
    case AV_SAMPLE_FMT_FLT:
        return mean_of<float>(frame, planar, index);
    case AV_SAMPLE_FMT_DBL:
        return mean_of<double>(frame, planar, index);
    default:
        return 0.0f;
    }
}

QString AudioDecoder::library_version() {
    // Asks the library loaded at run time, not the headers compiled against; the macros only
    // unpack the number.
    const unsigned v = avformat_version();
    return QStringLiteral("%1.%2.%3")
        .arg(AV_VERSION_MAJOR(v))
        .arg(AV_VERSION_MINOR(v))
        .arg(AV_VERSION_MICRO(v));
}

} // namespace orvalis
