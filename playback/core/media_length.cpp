#include "playback/core/media_length.h"

#include "playback/core/duration_probe.h"
#include "playback/core/ffmpeg_input.h"
#include "playback/core/media_file.h"
#include "playback/core/ogg_pages.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <QFileInfo>

#include <algorithm>
#include <memory>

namespace orvalis {

namespace {

struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

} // namespace

MediaLength::Header MediaLength::from_header(const QString& path,
                                             const std::atomic<bool>* keep_going) {
    const DurationProbe::Probe probe = DurationProbe::read(path, keep_going, HEADER_DEADLINE_MS);
    return {probe.seconds, probe.doubtful, probe.shorter_only};
}

namespace {

// The length of the stream FFmpeg sees in `window` of the file, from its packets.
std::optional<double> measure_window(const QString& path, const std::atomic<bool>* keep_going,
                                     const FfmpegInput::Window& window) {
    FfmpegInput input;
    if (!input.open(path, {keep_going, MediaLength::MEASURE_DEADLINE_MS}, window))
        return std::nullopt;
    AVFormatContext* format = input.format();
    // Readers that index the packets they pass keep at most this much.
    format->max_index_size = 16 * 1024;
    int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream < 0 || format->streams[stream]->codecpar->sample_rate <= 0) {
        if (avformat_find_stream_info(format, nullptr) < 0)
            return std::nullopt;
        stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    }
    if (stream < 0 || input.given_up())
        return std::nullopt;
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (static_cast<int>(i) != stream)
            format->streams[i]->discard = AVDISCARD_ALL;
    }
    input.packet_read();
    const AVRational tb = format->streams[stream]->time_base;
    const std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    if (!packet)
        return std::nullopt;
    // The sum of the packets' lengths holds across the restarts of a chained Ogg's time
    // stamps; the span of the time stamps stands in when packets do not say their length.
    std::int64_t summed = 0;
    bool every_length = true;
    std::int64_t first = AV_NOPTS_VALUE;
    std::int64_t end = AV_NOPTS_VALUE;
    std::int64_t packets = 0;
    while (!input.give_up_now() && av_read_frame(format, packet.get()) >= 0) {
        input.packet_read();
        if (packet->stream_index == stream) {
            ++packets;
            if (packet->duration > 0)
                summed += packet->duration;
            else
                every_length = false;
            const std::int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
            if (pts != AV_NOPTS_VALUE) {
                if (first == AV_NOPTS_VALUE)
                    first = pts;
                end = std::max(end == AV_NOPTS_VALUE ? pts : end,
                               pts + std::max<std::int64_t>(0, packet->duration));
            }
        }
        av_packet_unref(packet.get());
    }
    if (input.given_up() || packets == 0)
        return std::nullopt;
    std::int64_t length = summed;
    if (!every_length && first != AV_NOPTS_VALUE)
        length = std::max(length, end - first);
    if (length <= 0)
        return std::nullopt;
    return static_cast<double>(length) * tb.num / tb.den;
}

} // namespace

std::optional<double> MediaLength::measure(const QString& path,
                                           const std::atomic<bool>* keep_going) {
    // A chain of Ogg streams, each with its own rate and time stamps from 0: each link is
    // measured as a file of its own.
    const auto start = MediaFile::read_start(path, 4);
    if (start && start->startsWith("OggS")) {
        if (const auto pages = OggPages::read(path, keep_going)) {
            const std::vector<OggPages::Link> links =
                OggPages::links(*pages, QFileInfo(path).size());
            if (!links.empty()) {
                double seconds = 0.0;
                for (const OggPages::Link& link : links) {
                    const auto part =
                        measure_window(path, keep_going, FfmpegInput::Window{link.from, link.to});
                    if (!part)
                        return std::nullopt;
                    seconds += *part;
                }
                return seconds;
            }
        }
    }
    return measure_window(path, keep_going, FfmpegInput::Window{});
}

std::optional<double> MediaLength::settle(const QString& path, const Header& header,
                                          const std::atomic<bool>* keep_going) {
    if (!header.doubtful)
        return header.seconds;
    if (const auto measured = measure(path, keep_going)) {
        // A DSS block holds about 12 frames of 24 ms: the padding of the last one is within.
        constexpr double PADDING_SECONDS = 0.5;
        if (header.shorter_only && header.seconds && *measured > *header.seconds - PADDING_SECONDS)
            return header.seconds;
        return measured;
    }
    if (header.seconds && *header.seconds <= DurationProbe::MAX_BELIEVED_SECONDS)
        return header.seconds;
    return std::nullopt;
}

std::optional<double> MediaLength::seconds(const QString& path,
                                           const std::atomic<bool>* keep_going) {
    return settle(path, from_header(path, keep_going), keep_going);
}

} // namespace orvalis
