#include "playback/core/stream_decoder.h"

#include "playback/core/dss_header.h"
#include "playback/core/ffmpeg_input.h"
#include "playback/core/media_file.h"
#include "playback/core/ogg_pages.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/channel_layout.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace orvalis {

namespace {

// Consecutive packets the decoder may refuse before the stream counts as broken off.
constexpr int MAX_BAD_PACKETS = 64;

// A DSS file's audio comes in blocks of this size after its header.
constexpr std::int64_t DSS_BLOCK = 512;
// Places a DSS reading can start again from, at most this far apart and this many (a
// 24 h file needs about 43,000 at two seconds).
constexpr int DSS_MARK_SPACING_S = 2;
constexpr std::size_t MAX_DSS_MARKS = 65536;
constexpr std::int64_t DSS_SP_GROUP_FRAMES = 506;
constexpr std::int64_t DSS_SP_GROUP_BLOCKS = 41;

// A place in a DSS file where FFmpeg's reader, freshly opened and moved there, reads the
// same frames as it did when it got there from the start: a frame that begins a block.
struct DssMark {
    std::int64_t sample = 0;
    std::int64_t pos = 0;
};

// Whether the file is an MP4 (M4A, 3GP) whose recording stopped before its index was
// written: the container's boxes start with its type and hold the media data, but no
// index ("moov"), which phones and recorders write last.
bool mp4_without_index(const QString& path) {
    QFile file;
    if (!MediaFile::open(file, path))
        return false;
    const std::int64_t size = file.size();
    std::int64_t at = 0;
    bool typed = false;
    bool data = false;
    // A few boxes lie at the top level; a long run of them is no MP4.
    for (int box = 0; box < 1024 && at + 8 <= size; ++box) {
        if (!file.seek(at))
            return false;
        const QByteArray head = file.read(16);
        if (head.size() < 8)
            return false;
        const auto byte = [&head](int i) {
            return static_cast<std::int64_t>(static_cast<unsigned char>(head.at(i)));
        };
        std::int64_t length = byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
        const QByteArray type = head.mid(4, 4);
        if (box == 0 && type != "ftyp")
            return false;
        if (type == "moov")
            return false;
        typed = typed || type == "ftyp";
        data = data || type == "mdat";
        if (length == 1) {
            if (head.size() < 16)
                return false;
            length = 0;
            for (int i = 8; i < 16; ++i)
                length = length << 8 | byte(i);
        } else if (length == 0) {
            length = size - at; // to the end of the file
        }
        if (length < 8)
            return false;
        at += length;
    }
    return typed && data;
}

} // namespace

struct StreamDecoder::Private {
    // Declared first, so it closes last: the container's reads go through it.
    FfmpegInput input;
    AVFormatContext* format = nullptr;
    AVCodecContext* codec = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    SwrContext* swr = nullptr;
    // What the converter was set up for; a chained Ogg may change it between links.
    int swr_rate = 0;
    int swr_format = -1;
    AVChannelLayout swr_layout{};
    int stream = -1;
    int rate = 0;
    int channels = 0;
    std::int64_t length = 0;
    bool length_trusted = true;
    // The stream's time stamp of sample 0, in samples; known from the first frame.
    std::int64_t origin = 0;
    bool origin_known = false;
    std::int64_t next = 0;
    std::int64_t discard_to = 0;
    bool need_timestamp = false;
    bool draining = false;
    bool ended = false;
    int bad_packets = 0;
    int read_error = 0;
    // A packet read by a seek and not yet decoded.
    bool pending = false;
    std::optional<PlaybackFailure> end_failure;
    std::vector<float> scratch[2];
    QString path;
    const std::atomic<bool>* keep_going = nullptr;
    // FFmpeg's DSS reader cannot be trusted to seek: it needs the recorder's block headers
    // to be right, a failed seek leaves it inside a frame, and its time stamps start again
    // at 0 after one. Its seeks are made here instead: by opening it again at a mark and
    // counting frames (all of one length) forward to the target.
    bool dss = false;
    std::int64_t dss_frame = 0;      // samples in a frame
    std::int64_t dss_data_start = 0; // the first block's offset
    std::int64_t packet_next = 0;    // the sample the next packet read starts with
    std::vector<DssMark> dss_marks;
    // A WAV of compressed blocks of one size (ADPCM, GSM): FFmpeg seeks it by the header's
    // average byte rate, which some writers (FFmpeg's own) get wrong, and stamps the packets
    // from it. Its seeks go to the block that holds the sample instead, counted from the
    // first: every block holds the same number of samples and decodes on its own.
    std::int64_t block_bytes = 0;   // 0: not such a file
    std::int64_t block_samples = 0; // at the stream's own rate
    std::int64_t blocks_start = 0;  // the first block's offset
    // A chained Ogg file (recordings joined end to end): FFmpeg's reader loses the later
    // streams after a seek, their time stamps starting again. Each link is opened on its
    // own, as a file of its bytes alone, its samples counted on from where the link before
    // ends (the origin then holds that start).
    struct LinkPlace {
        std::int64_t from = 0;
        std::int64_t to = 0;
        std::int64_t start = 0; // its first sample, at rate
    };
    std::vector<LinkPlace> links; // empty: not a chain
    std::size_t link = 0;

    ~Private() {
        av_channel_layout_uninit(&swr_layout);
        swr_free(&swr);
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
    }

    // The next packet of the stream into `packet`; false at the end or on a failure.
    bool next_packet() {
        // av_read_frame overwrites what the packet holds: one kept by an earlier seek would
        // lose its buffer.
        av_packet_unref(packet);
        pending = false;
        while (av_read_frame(format, packet) >= 0) {
            input.packet_read();
            if (packet->stream_index == stream) {
                count_packet();
                return true;
            }
            av_packet_unref(packet);
        }
        return false;
    }

    // The samples a DSS packet holds: a frame, whatever FFmpeg's reader guesses for the
    // first few after an opening.
    std::int64_t dss_packet_samples() const { return dss_frame; }

    // Keeps count of where a DSS reading is, and marks the places it can start again from.
    void count_packet() {
        if (!dss)
            return;
        const std::int64_t at = packet_next;
        packet_next += dss_packet_samples();
        // Standard play frames alternate between two packings; only the first can start.
        const bool even = codec->codec_id != AV_CODEC_ID_DSS_SP || (at / dss_frame) % 2 == 0;
        if (packet->pos > dss_data_start && (packet->pos - dss_data_start) % DSS_BLOCK == 0 &&
            even && dss_marks.size() < MAX_DSS_MARKS &&
            at >= dss_marks.back().sample + std::int64_t(DSS_MARK_SPACING_S) * rate)
            dss_marks.push_back(DssMark{at, packet->pos});
    }

    // The last mark at or before `sample`.
    DssMark dss_mark(std::int64_t sample) const {
        auto mark = std::upper_bound(dss_marks.begin(), dss_marks.end(), sample,
                                     [](std::int64_t s, const DssMark& m) { return s < m.sample; });
        DssMark from = mark == dss_marks.begin() ? DssMark{0, dss_data_start} : *(mark - 1);
        if (codec->codec_id == AV_CODEC_ID_DSS_SP) {
            // Standard play frames take 42 and 40 bytes in turn: every 41 blocks hold 506 of
            // them, and the next begins a block. Such marks are known without reading.
            const std::int64_t group = sample / (DSS_SP_GROUP_FRAMES * dss_frame);
            const DssMark known{group * DSS_SP_GROUP_FRAMES * dss_frame,
                                dss_data_start + group * DSS_SP_GROUP_BLOCKS * DSS_BLOCK};
            if (known.sample > from.sample && known.pos < input.size())
                from = known;
        }
        return from;
    }

    // Opens the DSS reader again at `from`; false when it cannot.
    bool dss_restart(const DssMark& from) {
        av_packet_unref(packet);
        pending = false;
        format = nullptr;
        if (!input.open(path, FfmpegInput::Limits{keep_going, 0}))
            return false;
        format = input.format();
        format->max_index_size = 1 << 20;
        if (avio_seek(format->pb, from.pos, SEEK_SET) < 0)
            return false;
        packet_next = from.sample;
        return true;
    }

    // Opens link `k` for reading from its start, with a decoder of its own (each link has
    // its own headers); false when it cannot be read.
    bool open_link(std::size_t k) {
        av_packet_unref(packet);
        pending = false;
        format = nullptr;
        const LinkPlace& place = links[k];
        if (!input.open(path, FfmpegInput::Limits{keep_going, 0},
                        FfmpegInput::Window{place.from, place.to}))
            return false;
        format = input.format();
        format->max_index_size = 1 << 20;
        const int s = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (s < 0)
            return false;
        AVStream* st = format->streams[s];
        const AVCodec* decoder = avcodec_find_decoder(st->codecpar->codec_id);
        if (decoder == nullptr)
            return false;
        AVCodecContext* context = avcodec_alloc_context3(decoder);
        if (context == nullptr || avcodec_parameters_to_context(context, st->codecpar) < 0) {
            avcodec_free_context(&context);
            return false;
        }
        context->thread_count = 1;
        context->pkt_timebase = st->time_base;
        if (avcodec_open2(context, decoder, nullptr) < 0) {
            avcodec_free_context(&context);
            return false;
        }
        avcodec_free_context(&codec);
        codec = context;
        stream = s;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            if (static_cast<int>(i) != stream)
                format->streams[i]->discard = AVDISCARD_ALL;
        }
        swr_free(&swr);
        link = k;
        origin = (st->start_time != AV_NOPTS_VALUE ? to_samples(st->start_time) : 0) - place.start;
        origin_known = true;
        need_timestamp = true;
        next = place.start;
        return true;
    }

    // The samples of a link read on its own (at rate): its stream's length less the
    // samples the decoder drops at its start.
    std::int64_t link_length(const LinkPlace& place) {
        FfmpegInput probe;
        if (!probe.open(path, FfmpegInput::Limits{keep_going, 0},
                        FfmpegInput::Window{place.from, place.to}))
            return 0;
        AVFormatContext* f = probe.format();
        const int s = av_find_best_stream(f, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (s < 0)
            return 0;
        const AVStream* st = f->streams[s];
        if (st->duration <= 0 || st->duration == AV_NOPTS_VALUE)
            return 0;
        std::int64_t samples = av_rescale_q(st->duration, st->time_base, AVRational{1, rate});
        if (st->codecpar->initial_padding > 0 && st->codecpar->sample_rate > 0)
            samples -= av_rescale(st->codecpar->initial_padding, rate, st->codecpar->sample_rate);
        return std::max<std::int64_t>(0, samples);
    }

    // Whether the file is a chain of Ogg streams; if so its links are placed and the first
    // is opened in place of the whole file.
    bool open_chain(std::int64_t size) {
        const auto pages = OggPages::read(path, keep_going);
        if (!pages)
            return false;
        const std::vector<OggPages::Link> chain = OggPages::links(*pages, size);
        if (chain.empty())
            return false;
        std::int64_t start = 0;
        for (const OggPages::Link& l : chain) {
            links.push_back(LinkPlace{l.from, l.to, start});
            start += link_length(links.back());
        }
        length = start;
        length_trusted = false;
        return open_link(0);
    }

    // The link that holds `sample`.
    std::size_t link_of(std::int64_t sample) const {
        std::size_t k = 0;
        while (k + 1 < links.size() && links[k + 1].start <= sample)
            ++k;
        return k;
    }

    // At the end of a link, the next one; false when there is none or it cannot be opened.
    bool next_link() {
        if (links.empty() || link + 1 >= links.size())
            return false;
        if (!open_link(link + 1))
            return false;
        draining = false;
        return true;
    }

    std::int64_t to_samples(std::int64_t ts) const {
        return av_rescale_q(ts, format->streams[stream]->time_base, AVRational{1, rate});
    }

    bool setup_converter(const AVFrame& f) {
        if (swr != nullptr && f.sample_rate == swr_rate && f.format == swr_format &&
            av_channel_layout_compare(&f.ch_layout, &swr_layout) == 0)
            return true;
        swr_free(&swr);
        av_channel_layout_uninit(&swr_layout);
        AVChannelLayout in{};
        if (f.ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || f.ch_layout.nb_channels <= 0)
            av_channel_layout_default(&in, std::max(1, f.ch_layout.nb_channels));
        else if (av_channel_layout_copy(&in, &f.ch_layout) < 0)
            return false;
        AVChannelLayout out{};
        av_channel_layout_default(&out, channels);
        const int r =
            swr_alloc_set_opts2(&swr, &out, AV_SAMPLE_FMT_FLTP, rate, &in,
                                static_cast<AVSampleFormat>(f.format), f.sample_rate, 0, nullptr);
        av_channel_layout_uninit(&in);
        av_channel_layout_uninit(&out);
        if (r < 0 || swr_init(swr) < 0)
            return false;
        swr_rate = f.sample_rate;
        swr_format = f.format;
        return av_channel_layout_copy(&swr_layout, &f.ch_layout) >= 0;
    }

    // Appends the frame's samples that lie at or after discard_to; their count.
    int take(const AVFrame& f, std::vector<float> (&planes)[2]) {
        if (need_timestamp && f.best_effort_timestamp != AV_NOPTS_VALUE) {
            const std::int64_t at = to_samples(f.best_effort_timestamp);
            if (!origin_known) {
                origin = at;
                origin_known = true;
            }
            next = at - origin;
        }
        need_timestamp = false;
        if (!setup_converter(f))
            return -1;
        const int room = swr_get_out_samples(swr, f.nb_samples);
        if (room <= 0)
            return 0;
        for (int c = 0; c < channels; ++c)
            scratch[c].resize(static_cast<std::size_t>(room));
        std::uint8_t* out[2] = {reinterpret_cast<std::uint8_t*>(scratch[0].data()),
                                reinterpret_cast<std::uint8_t*>(scratch[channels - 1].data())};
        const int got = swr_convert(
            swr, out, room, const_cast<const std::uint8_t**>(f.extended_data), f.nb_samples);
        if (got <= 0)
            return got;
        const std::int64_t start = next;
        next += got;
        const int skip = static_cast<int>(std::clamp<std::int64_t>(discard_to - start, 0, got));
        for (int c = 0; c < channels; ++c)
            planes[c].insert(planes[c].end(), scratch[c].begin() + skip, scratch[c].begin() + got);
        return got - skip;
    }

    void finish() {
        ended = true;
        if (read_error != 0 && read_error != AVERROR_EOF) {
            end_failure = PlaybackFailure{PlaybackFailure::Kind::Damaged, next * 1000 / rate,
                                          StreamDecoder::error_text(read_error)};
        } else if (length_trusted && length > 0 && next < length - rate / 2) {
            end_failure = PlaybackFailure{PlaybackFailure::Kind::Cut, next * 1000 / rate,
                                          QStringLiteral("%1 / %2 samples").arg(next).arg(length)};
        }
    }
};

StreamDecoder::StreamDecoder() : d(std::make_unique<Private>()) {
    FfmpegInput::quiet_logging();
}

StreamDecoder::~StreamDecoder() = default;

QString StreamDecoder::error_text(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void StreamDecoder::close() {
    d = std::make_unique<Private>();
}

bool StreamDecoder::is_open() const {
    return d->codec != nullptr;
}

std::optional<PlaybackFailure> StreamDecoder::open(const QString& path,
                                                   const std::atomic<bool>* keep_going) {
    using Kind = PlaybackFailure::Kind;
    close();
    const QFileInfo info(path);
    if (!MediaFile::is_regular(path) || !info.isReadable())
        return PlaybackFailure{Kind::Unreadable, 0, path};
    if (info.size() == 0)
        return PlaybackFailure{Kind::Empty, 0, QString()};
    // A DSS Pro is told by its header, whatever its name: nothing free decodes it.
    if (const auto header = DssHeader::read_file(path);
        header && header->kind == DssHeader::Kind::Ds2)
        return PlaybackFailure{Kind::Ds2, 0, QString()};
    d->path = path;
    d->keep_going = keep_going;
    if (!d->input.open(path, FfmpegInput::Limits{keep_going, 0})) {
        const int r = d->input.open_error();
        if (d->input.given_up() || r == 0 || r == AVERROR(EACCES) || r == AVERROR(ENOENT) ||
            r == AVERROR(EIO) || r == AVERROR_EXIT)
            return PlaybackFailure{Kind::Unreadable, 0, r != 0 ? error_text(r) : path};
        if (mp4_without_index(path))
            return PlaybackFailure{Kind::Unfinished, 0, error_text(r)};
        return PlaybackFailure{Kind::NotAudio, 0, error_text(r)};
    }
    d->format = d->input.format();
    // Where a container's header has left the reading: for a DSS, its first block.
    const std::int64_t data_start = avio_tell(d->format->pb);
    int r = 0;
    // Packet indexes stay small: a dictation is read forward and seeks are exact anyway.
    d->format->max_index_size = 1 << 20;
    d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (d->stream < 0 || d->format->streams[d->stream]->codecpar->sample_rate <= 0 ||
        d->format->streams[d->stream]->codecpar->ch_layout.nb_channels <= 0) {
        // Only what a first packet or two tell: a long file's whole analysis would delay
        // its first sound.
        d->format->probesize = 256 * 1024;
        d->format->max_analyze_duration = AV_TIME_BASE / 2;
        r = avformat_find_stream_info(d->format, nullptr);
        if (r < 0)
            return PlaybackFailure{Kind::NotAudio, 0, error_text(r)};
        d->stream = av_find_best_stream(d->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (d->stream < 0)
        return PlaybackFailure{Kind::NotAudio, 0, error_text(d->stream)};
    AVStream* stream = d->format->streams[d->stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (codec == nullptr)
        return PlaybackFailure{Kind::NoDecoder, 0,
                               QString::fromLatin1(avcodec_get_name(stream->codecpar->codec_id))};
    d->codec = avcodec_alloc_context3(codec);
    if (d->codec == nullptr || avcodec_parameters_to_context(d->codec, stream->codecpar) < 0)
        return PlaybackFailure{Kind::NoDecoder, 0, QString::fromLatin1(codec->name)};
    d->codec->thread_count = 1;
    // So that the samples a decoder drops at the start (Opus, gapless MP3) move the first
    // frame's time stamp with them.
    d->codec->pkt_timebase = stream->time_base;
    r = avcodec_open2(d->codec, codec, nullptr);
    if (r < 0 || d->codec->sample_rate <= 0) {
        avcodec_free_context(&d->codec);
        return PlaybackFailure{Kind::NoDecoder, 0, error_text(r)};
    }
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        if (static_cast<int>(i) != d->stream)
            d->format->streams[i]->discard = AVDISCARD_ALL;
    }
    d->packet = av_packet_alloc();
    d->frame = av_frame_alloc();
    if (d->packet == nullptr || d->frame == nullptr) {
        avcodec_free_context(&d->codec);
        return PlaybackFailure{Kind::Unreadable, 0, error_text(AVERROR(ENOMEM))};
    }
    d->rate = d->codec->sample_rate;
    d->channels = std::clamp(d->codec->ch_layout.nb_channels, 1, 2);
    if (stream->duration > 0 && stream->duration != AV_NOPTS_VALUE)
        d->length = d->to_samples(stream->duration);
    else if (d->format->duration > 0)
        d->length = av_rescale(d->format->duration, d->rate, AV_TIME_BASE);
    // A length guessed from the bit rate (an MP3 without a table) is no promise.
    d->length_trusted = d->format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
    if (d->length <= 0) {
        // FFmpeg's DSS reader gives no length; the recorder's header does.
        const std::optional<DssHeader> header = DssHeader::read_file(path);
        if (header && header->length_ms && *header->length_ms > 0) {
            d->length = *header->length_ms * d->rate / 1000;
            d->length_trusted = false;
        }
    }
    // Known before any frame is decoded, since a seek may come first: where the container
    // says the stream starts, else at 0.
    d->origin = stream->start_time != AV_NOPTS_VALUE ? d->to_samples(stream->start_time) : 0;
    d->origin_known = true;
    d->need_timestamp = true;
    const AVCodecID id = stream->codecpar->codec_id;
    const QLatin1String demuxer(d->format->iformat->name);
    if ((demuxer == QLatin1String("wav") || demuxer == QLatin1String("w64")) &&
        stream->codecpar->block_align > 0 && stream->codecpar->sample_rate == d->rate) {
        const int samples =
            av_get_audio_frame_duration2(stream->codecpar, stream->codecpar->block_align);
        if (samples > 1) {
            d->block_bytes = stream->codecpar->block_align;
            d->block_samples = samples;
            d->blocks_start = data_start;
        }
    }
    if (QLatin1String(d->format->iformat->name) == QLatin1String("dss") &&
        (id == AV_CODEC_ID_DSS_SP || id == AV_CODEC_ID_G723_1)) {
        d->dss = true;
        d->dss_frame = id == AV_CODEC_ID_DSS_SP ? 264 : 240;
        d->dss_data_start = data_start;
        d->dss_marks.push_back(DssMark{0, d->dss_data_start});
    }
    if (demuxer == QLatin1String("ogg") && !d->open_chain(info.size()) && !d->links.empty())
        return PlaybackFailure{Kind::Unreadable, 0, path};
    return std::nullopt;
}

int StreamDecoder::rate() const {
    return d->rate;
}

int StreamDecoder::channels() const {
    return d->channels;
}

std::int64_t StreamDecoder::length() const {
    return d->length;
}

std::int64_t StreamDecoder::next_sample() const {
    return std::max(d->next, d->discard_to);
}

bool StreamDecoder::ended() const {
    return d->ended;
}

std::optional<PlaybackFailure> StreamDecoder::end_failure() const {
    return d->end_failure;
}

bool StreamDecoder::seek(std::int64_t sample) {
    if (!is_open())
        return false;
    sample = std::max<std::int64_t>(0, sample);
    // A little before the target, so that a lossy decoder has settled when it gets there.
    // The DSS codecs' filters remember longer: their frames carry no state of their own.
    const std::int64_t preroll = d->dss ? d->rate * 3 / 5 : d->rate / 10;
    std::int64_t first = std::max<std::int64_t>(0, sample - preroll);
    if (d->dss)
        return _dss_seek(sample, first);
    if (d->block_bytes > 0)
        return _block_seek(sample);
    if (!d->links.empty()) {
        // Into the link that holds the target, read from its start when it is another one
        // or the reading has left it.
        const std::size_t k = d->link_of(first);
        if ((k != d->link || d->format == nullptr) && !d->open_link(k)) {
            d->read_error = AVERROR(EIO);
            d->finish();
            return false;
        }
        first = std::max(first, d->links[k].start);
    }
    const std::int64_t from = first + d->origin;
    const AVStream* stream = d->format->streams[d->stream];
    const std::int64_t ts = av_rescale_q(from, AVRational{1, d->rate}, stream->time_base);
    int r = av_seek_frame(d->format, d->stream, ts, AVSEEK_FLAG_BACKWARD);
    if (r < 0)
        r = avformat_seek_file(d->format, d->stream, INT64_MIN, ts, ts, 0);
    bool landed = r >= 0;
    if (landed) {
        // Some readers (DSS) claim a seek they did not make: the first packet tells.
        landed = d->next_packet();
        if (landed && d->packet->pts != AV_NOPTS_VALUE) {
            // Before the target is fine (decoded up to it), after it is not.
            const std::int64_t at = d->to_samples(d->packet->pts);
            landed = at <= from + d->rate / 50 && at >= from - 30 * std::int64_t(d->rate);
        }
        d->pending = landed;
        if (!landed)
            av_packet_unref(d->packet);
    }
    if (!landed) {
        // Read from the start without decoding, counting the packets' samples, up to the
        // target: slower, but every reader goes there.
        if (av_seek_frame(d->format, d->stream,
                          stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0,
                          AVSEEK_FLAG_BACKWARD) < 0 &&
            avformat_seek_file(d->format, -1, INT64_MIN, 0, 0, AVSEEK_FLAG_BYTE) < 0)
            return false;
        std::int64_t at = d->links.empty() ? 0 : d->links[d->link].start;
        while (d->next_packet()) {
            const std::int64_t length =
                d->packet->duration > 0 ? d->to_samples(d->packet->duration) : 0;
            if (length <= 0 || at + length > from - d->origin) {
                d->pending = true;
                break;
            }
            at += length;
            av_packet_unref(d->packet);
        }
        avcodec_flush_buffers(d->codec);
        swr_free(&d->swr);
        d->next = at;
        d->need_timestamp = false;
    } else {
        avcodec_flush_buffers(d->codec);
        swr_free(&d->swr);
        d->next = from - d->origin;
        d->need_timestamp = true;
    }
    _settle(sample);
    return true;
}

void StreamDecoder::_settle(std::int64_t sample) {
    d->discard_to = sample;
    d->draining = false;
    d->ended = false;
    d->bad_packets = 0;
    d->read_error = 0;
    d->end_failure.reset();
}

bool StreamDecoder::_block_seek(std::int64_t sample) {
    const std::int64_t block = sample / d->block_samples;
    av_packet_unref(d->packet);
    d->pending = false;
    // What the demuxer holds goes, then the reading goes on from the block's first byte.
    if (avformat_flush(d->format) < 0 ||
        avio_seek(d->format->pb, d->blocks_start + block * d->block_bytes, SEEK_SET) < 0)
        return false;
    avcodec_flush_buffers(d->codec);
    swr_free(&d->swr);
    d->next = block * d->block_samples;
    d->need_timestamp = false;
    _settle(sample);
    return true;
}

bool StreamDecoder::_dss_seek(std::int64_t sample, std::int64_t from) {
    // Forward from where the reading is when the target lies ahead (playing on, a skip)
    // with no mark between, else from the last mark before it.
    const DssMark mark = d->dss_mark(from);
    const bool ahead = d->format != nullptr && !d->ended && !d->draining &&
                       d->packet_next <= from && d->packet_next >= mark.sample;
    if (!ahead && !d->dss_restart(mark)) {
        // Reopening failed (the file went, or a new load gives up its reads).
        if (d->input.given_up()) {
            d->ended = true;
        } else {
            d->read_error = AVERROR(EIO);
            d->finish();
        }
        return false;
    }
    av_packet_unref(d->packet);
    d->pending = false;
    std::int64_t at = d->packet_next;
    bool found = false;
    while (d->next_packet()) {
        at = d->packet_next - d->dss_packet_samples();
        if (d->packet_next > from) {
            d->pending = true;
            found = true;
            break;
        }
        av_packet_unref(d->packet);
    }
    if (!found)
        at = d->packet_next;
    avcodec_flush_buffers(d->codec);
    swr_free(&d->swr);
    d->next = at;
    d->need_timestamp = false;
    _settle(sample);
    return true;
}

int StreamDecoder::read(std::vector<float> (&planes)[2]) {
    if (!is_open() || d->ended || d->format == nullptr)
        return 0;
    while (true) {
        int r = avcodec_receive_frame(d->codec, d->frame);
        if (r >= 0) {
            const int got = d->take(*d->frame, planes);
            av_frame_unref(d->frame);
            if (got < 0) {
                d->read_error = AVERROR(EINVAL);
                d->finish();
                return 0;
            }
            d->bad_packets = 0;
            if (got > 0)
                return got;
            continue;
        }
        if (r == AVERROR_EOF || (d->draining && r == AVERROR(EAGAIN))) {
            // The end of a link of a chain goes on into the next.
            if (d->read_error == 0 && d->next_link())
                continue;
            d->finish();
            return 0;
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_INVALIDDATA) {
            d->read_error = r;
            d->finish();
            return 0;
        }
        if (d->draining)
            continue;
        const bool pending = d->pending;
        r = pending ? 0 : av_read_frame(d->format, d->packet);
        d->pending = false;
        if (r == AVERROR_EXIT || d->input.given_up())
            return 0; // given up: neither an end nor a failure
        if (r < 0) {
            if (r != AVERROR_EOF && !avio_feof(d->format->pb))
                d->read_error = r;
            d->draining = true;
            avcodec_send_packet(d->codec, nullptr);
            continue;
        }
        d->input.packet_read();
        if (d->packet->stream_index != d->stream) {
            av_packet_unref(d->packet);
            continue;
        }
        if (!pending)
            d->count_packet();
        r = avcodec_send_packet(d->codec, d->packet);
        av_packet_unref(d->packet);
        if (r < 0 && r != AVERROR(EAGAIN) && ++d->bad_packets > MAX_BAD_PACKETS) {
            d->read_error = r;
            d->finish();
            return 0;
        }
    }
}

} // namespace orvalis
