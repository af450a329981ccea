#include "playback/core/duration_probe.h"

#include "playback/core/dss_header.h"
#include "playback/core/ffmpeg_input.h"
#include "playback/core/media_file.h"
#include "playback/core/ogg_pages.h"

extern "C" {
#include <libavformat/avformat.h>
}
#include <sndfile.h>

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace orvalis {

namespace {

using Probe = DurationProbe::Probe;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

std::optional<Probe> from_sndfile(const QString& path) {
    const int fd = MediaFile::open_descriptor(path);
    if (fd < 0)
        return std::nullopt;
    SF_INFO info{};
    const std::unique_ptr<SNDFILE, SndfileCloser> file(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
    if (!file)
        return std::nullopt;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    // libsndfile's counts for these come from a scan or a guess; libavformat reads the
    // container's own.
    if (major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG)
        return std::nullopt;
    if (info.frames <= 0 || info.samplerate <= 0)
        return std::nullopt;
    Probe probe{static_cast<double>(info.frames) / info.samplerate, false, false};
    // A FLAC header's count stands for the frames written at the end of the recording; a
    // file cut since then has not got its last frame. WAV and AIFF counts are bounded by the
    // file's size already.
    if (major == SF_FORMAT_FLAC) {
        std::vector<double> frame(static_cast<std::size_t>(std::max(1, info.channels)));
        probe.doubtful = sf_seek(file.get(), info.frames - 1, SEEK_SET) != info.frames - 1 ||
                         sf_readf_double(file.get(), frame.data(), 1) != 1;
    }
    return probe;
}

// Whether the file holds fewer bytes than its container's own account of the stream needs:
// the end of the last packet of its index, or for MP3 the length at the stream's bit rate.
bool shorter_than_announced(AVFormatContext* format, std::int64_t size) {
    if (size <= 0)
        return false;
    const int stream = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (stream >= 0) {
        AVStream* s = format->streams[stream];
        const int entries = avformat_index_get_entries_count(s);
        if (entries > 0) {
            const AVIndexEntry* last = avformat_index_get_entry(s, entries - 1);
            if (last != nullptr && last->pos + last->size > size)
                return true;
        }
    }
    // The stream's own rate, for MP3 that of its frames or its Xing header's average: the
    // container's is often worked out from the file's size, and other codecs give a nominal
    // rate that a variable one falls short of.
    if (std::strcmp(format->iformat->name, "mp3") != 0)
        return false;
    const std::int64_t bit_rate = stream >= 0 && format->streams[stream]->codecpar->bit_rate > 0
                                      ? format->streams[stream]->codecpar->bit_rate
                                      : format->bit_rate;
    if (bit_rate > 0 && format->duration > 0) {
        const double needed = static_cast<double>(format->duration) / AV_TIME_BASE *
                              static_cast<double>(bit_rate) / 8.0;
        // Tags and index tables are not in the bit rate: a tenth of slack.
        return static_cast<double>(size) < needed * 0.9;
    }
    return false;
}

// Whether an Ogg file is one logical stream, every page whole: its last page's position
// is then its length. Chained streams start their count again, and a cut file's last page
// is not its end. Only the page headers are read.
bool one_whole_ogg_stream(const QString& path, const std::atomic<bool>* keep_going) {
    const auto pages = OggPages::read(path, keep_going);
    return pages && !pages->empty() &&
           std::all_of(pages->begin(), pages->end(), [&](const OggPages::Page& page) {
               return page.serial == pages->front().serial;
           });
}

std::optional<Probe> from_container(const QString& path, const std::atomic<bool>* keep_going,
                                    std::int64_t deadline_ms) {
    FfmpegInput input;
    if (!input.open(path, {keep_going, deadline_ms}))
        return std::nullopt;
    AVFormatContext* format = input.format();
    // Most containers give their length when opened; the others are estimated from the
    // first packets.
    if (format->duration <= 0 && avformat_find_stream_info(format, nullptr) < 0)
        return std::nullopt;
    if (input.given_up())
        return std::nullopt;
    if (format->duration <= 0) {
        // Chained Ogg streams (Opus among them) give no length at all: they are measured.
        if (std::strcmp(format->iformat->name, "ogg") == 0 &&
            !one_whole_ogg_stream(path, keep_going))
            return Probe{std::nullopt, true, false};
        return std::nullopt;
    }
    Probe probe{static_cast<double>(format->duration) / AV_TIME_BASE, false, false};
    const char* name = format->iformat->name;
    probe.doubtful = format->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE ||
                     std::strcmp(name, "dss") == 0 ||
                     (std::strcmp(name, "ogg") == 0 && !one_whole_ogg_stream(path, keep_going)) ||
                     shorter_than_announced(format, input.size());
    return probe;
}

// Bytes a second of DSS audio takes in its 512-byte blocks of 506 bytes of frames: standard
// play about 41 bytes a frame of 264 samples at 11025 Hz, long play 24 bytes a frame of 240
// samples at 8000 Hz.
double dss_bytes_per_second(DssHeader::Codec codec) {
    constexpr double BLOCK_SHARE = 512.0 / 506.0;
    return codec == DssHeader::Codec::LongPlay ? 8000.0 / 240.0 * 24.0 * BLOCK_SHARE
                                               : 11025.0 / 264.0 * 41.0 * BLOCK_SHARE;
}

// A DSS whose file holds too few blocks for its header's length was cut after the header
// was written (a recorder's battery, a copy broken off).
bool dss_cut(const QString& path, const DssHeader& header, double seconds) {
    if (header.codec == DssHeader::Codec::Unknown || header.header_length <= 0)
        return true;
    const double needed =
        static_cast<double>(header.header_length) + seconds * dss_bytes_per_second(header.codec);
    // A tenth of slack for the packing of the frames and a short last block.
    return static_cast<double>(QFileInfo(path).size()) < needed * 0.9;
}

// Containers that libsndfile would open only to scan or to give up: straight to libavformat.
bool for_libavformat(const QByteArray& start) {
    const auto byte = [&start](int i) { return static_cast<unsigned char>(start.at(i)); };
    return start.startsWith("OggS") || start.startsWith("ID3") ||
           (start.size() >= 2 && byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0) ||
           start.mid(4, 4) == "ftyp";
}

Probe believed(std::optional<Probe> probe) {
    if (!probe)
        return {};
    if (!probe->seconds || *probe->seconds <= 0.0)
        return Probe{std::nullopt, probe->doubtful, false}; // measured, when doubtful
    if (*probe->seconds > DurationProbe::MAX_BELIEVED_SECONDS) {
        probe->doubtful = true;
        probe->shorter_only = false;
    }
    return *probe;
}

} // namespace

DurationProbe::Probe DurationProbe::read(const QString& path, const std::atomic<bool>* keep_going,
                                         std::int64_t deadline_ms) {
    const auto start = MediaFile::read_start(path, DssHeader::READ_SIZE);
    if (!start)
        return {};
    if (for_libavformat(*start))
        return believed(from_container(path, keep_going, deadline_ms));
    if (const auto header = DssHeader::read(*start)) {
        if (header->kind == DssHeader::Kind::Ds2) {
            // Nothing else can read a DS2: its header's length is all there is.
            if (header->length_ms && *header->length_ms > 0)
                return {static_cast<double>(*header->length_ms) / 1000.0, false, false};
            return {};
        }
        if (header->length_ms && *header->length_ms > 0) {
            const double seconds = static_cast<double>(*header->length_ms) / 1000.0;
            const bool cut = dss_cut(path, *header, seconds);
            return believed(Probe{seconds, cut, cut});
        }
    }
    if (auto probe = from_sndfile(path))
        return believed(probe);
    return believed(from_container(path, keep_going, deadline_ms));
}

std::optional<double> DurationProbe::seconds(const QString& path) {
    return read(path).seconds;
}

} // namespace orvalis
