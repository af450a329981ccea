#include "playback/core/ffmpeg_input.h"

#include "playback/core/media_file.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <QElapsedTimer>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace orvalis {

namespace {

constexpr int BUFFER_SIZE = 64 * 1024;

// FFmpeg's readers of what a dictation file may hold, whatever its name says: WAV (and
// Wave64), MP3, Ogg (Vorbis, Opus, Speex, FLAC), FLAC, MP4/M4A/3GP, ADTS and LATM AAC, AMR,
// AIFF, WMA and DSS.
constexpr const char* DEMUXERS = "wav,w64,mp3,ogg,flac,mov,aac,loas,amr,amrnb,amrwb,aiff,asf,dss";

#ifdef _WIN32
long long read_fd(int fd, void* data, int size) {
    return _read(fd, data, static_cast<unsigned>(size));
}
std::int64_t seek_fd(int fd, std::int64_t offset, int whence) {
    return _lseeki64(fd, offset, whence);
}
std::int64_t size_fd(int fd) {
    struct _stat64 info {};
    return _fstat64(fd, &info) == 0 ? info.st_size : -1;
}
void close_fd(int fd) {
    _close(fd);
}
#else
long long read_fd(int fd, void* data, int size) {
    while (true) {
        const ssize_t got = ::read(fd, data, static_cast<std::size_t>(size));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
std::int64_t seek_fd(int fd, std::int64_t offset, int whence) {
    return ::lseek(fd, static_cast<off_t>(offset), whence);
}
std::int64_t size_fd(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? info.st_size : -1;
}
void close_fd(int fd) {
    ::close(fd);
}
#endif

// Bytes of the ID3v2 tags at the start of the file (MP3, ADTS AAC, some FLAC), 0 when there
// are none. FFmpeg would read every tag into memory at the opening, a cover picture of
// megabytes among them, three times for a pick (the player, the length, the waveform);
// nothing here uses a tag, so FFmpeg is shown the file from its first audio byte.
std::int64_t id3_tags_size(int fd) {
    constexpr int HEADER = 10;
    const std::int64_t file = size_fd(fd);
    std::int64_t at = 0;
    for (int tags = 0; tags < 16; ++tags) {
        unsigned char header[HEADER] = {};
        if (seek_fd(fd, at, SEEK_SET) != at || read_fd(fd, header, HEADER) != HEADER ||
            std::memcmp(header, "ID3", 3) != 0 || header[3] == 0xff || header[4] == 0xff ||
            ((header[6] | header[7] | header[8] | header[9]) & 0x80) != 0)
            break;
        const std::int64_t size = std::int64_t(header[6]) << 21 | std::int64_t(header[7]) << 14 |
                                  std::int64_t(header[8]) << 7 | std::int64_t(header[9]);
        const bool footer = (header[5] & 0x10) != 0;
        const std::int64_t end = at + HEADER + size + (footer ? HEADER : 0);
        if (end > file)
            break;
        at = end;
    }
    return seek_fd(fd, 0, SEEK_SET) == 0 ? at : -1;
}

} // namespace

struct FfmpegInput::Private {
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    int fd = -1;
    Limits limits;
    Window window;
    std::int64_t at = 0; // the file's offset of the next read
    QElapsedTimer clock;
    std::int64_t since_packet = 0; // bytes read since the last packet came out
    // Off while the container's header is read: tags (cover pictures) may be large, and
    // the header readers bound their own reading.
    bool counting = false;
    bool given_up = false;
    bool junk_ended = false;
    int error = 0;

    ~Private() {
        avformat_close_input(&format);
        if (io != nullptr)
            av_freep(&io->buffer);
        avio_context_free(&io);
        if (fd >= 0)
            close_fd(fd);
    }

    bool stop_now() {
        if (!given_up && ((limits.keep_going != nullptr &&
                           !limits.keep_going->load(std::memory_order_relaxed)) ||
                          (limits.deadline_ms > 0 && clock.elapsed() > limits.deadline_ms)))
            given_up = true;
        return given_up;
    }

    static int read(void* opaque, std::uint8_t* buffer, int size) {
        auto* self = static_cast<Private*>(opaque);
        if (self->stop_now())
            return AVERROR_EXIT;
        if (self->counting && self->since_packet > MAX_BYTES_WITHOUT_PACKET) {
            self->junk_ended = true;
            return AVERROR_EOF;
        }
        if (self->window.to >= 0)
            size = static_cast<int>(
                std::clamp<std::int64_t>(self->window.to - self->at, 0, std::int64_t(size)));
        if (size == 0)
            return AVERROR_EOF;
        const long long got = read_fd(self->fd, buffer, size);
        if (got < 0)
            return AVERROR(EIO);
        if (got == 0)
            return AVERROR_EOF;
        self->at += got;
        self->since_packet += got;
        return static_cast<int>(got);
    }

    std::int64_t window_size() const {
        const std::int64_t file = size_fd(fd);
        if (file < 0)
            return -1;
        const std::int64_t end = window.to >= 0 ? std::min(window.to, file) : file;
        return std::max<std::int64_t>(0, end - window.from);
    }

    static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
        auto* self = static_cast<Private*>(opaque);
        whence &= ~AVSEEK_FORCE;
        if (whence & AVSEEK_SIZE)
            return self->window_size();
        std::int64_t target = offset;
        if (whence == SEEK_CUR)
            target = self->at - self->window.from + offset;
        else if (whence == SEEK_END)
            target = self->window_size() + offset;
        else if (whence != SEEK_SET)
            return AVERROR(EINVAL);
        if (target < 0)
            return AVERROR(EINVAL);
        const std::int64_t at = seek_fd(self->fd, self->window.from + target, SEEK_SET);
        if (at < 0)
            return AVERROR(EIO);
        self->at = at;
        return at - self->window.from;
    }

    static int interrupted(void* opaque) {
        return static_cast<Private*>(opaque)->stop_now() ? 1 : 0;
    }

    // A container that names other files or addresses (a playlist, a concatenation, a
    // movie's external references) gets none of them opened: a dictation is one local file.
    static int refuse_nested_open(AVFormatContext*, AVIOContext**, const char*, int,
                                  AVDictionary**) {
        return AVERROR(EPERM);
    }
};

FfmpegInput::FfmpegInput() : d(std::make_unique<Private>()) {}

FfmpegInput::~FfmpegInput() = default;

bool FfmpegInput::open(const QString& path, const Limits& limits, const Window& window) {
    quiet_logging();
    d = std::make_unique<Private>();
    d->limits = limits;
    d->window = window;
    d->clock.start();
    d->fd = MediaFile::open_descriptor(path);
    if (d->fd < 0)
        return false;
    if (window.from == 0 && window.to < 0) {
        const std::int64_t tags = id3_tags_size(d->fd);
        if (tags < 0)
            return false;
        d->window.from = tags;
    }
    if (d->window.from > 0) {
        if (seek_fd(d->fd, d->window.from, SEEK_SET) != d->window.from)
            return false;
        d->at = d->window.from;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(BUFFER_SIZE));
    if (buffer == nullptr)
        return false;
    d->io = avio_alloc_context(buffer, BUFFER_SIZE, 0, d.get(), &Private::read, nullptr,
                               &Private::seek);
    if (d->io == nullptr) {
        av_free(buffer);
        return false;
    }
    d->format = avformat_alloc_context();
    if (d->format == nullptr)
        return false;
    d->format->pb = d->io;
    d->format->interrupt_callback = {&Private::interrupted, d.get()};
    d->format->io_open = &Private::refuse_nested_open;
    // Only the readers of the formats dictations come in, and no protocol at all: the file
    // itself is read through the I/O above.
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", DEMUXERS, 0);
    av_dict_set(&options, "protocol_whitelist", "none", 0);
    // The name still counts in the probing, by its extension.
    const QByteArray name = QFile::encodeName(path);
    const int r = avformat_open_input(&d->format, name.constData(), nullptr, &options);
    av_dict_free(&options);
    if (r < 0) {
        d->format = nullptr; // freed by the failed open
        d->error = r;
        return false;
    }
    // Pictures other containers carry (FLAC, MP4, Ogg, WMA) are read with their header;
    // they are let go at once, and never decoded.
    for (unsigned i = 0; i < d->format->nb_streams; ++i) {
        AVStream* stream = d->format->streams[i];
        if ((stream->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0) {
            stream->discard = AVDISCARD_ALL;
            av_packet_unref(&stream->attached_pic);
        }
    }
    d->counting = true;
    d->since_packet = 0;
    return !d->stop_now();
}

int FfmpegInput::open_error() const {
    return d->error;
}

AVFormatContext* FfmpegInput::format() const {
    return d->format;
}

void FfmpegInput::packet_read() {
    d->since_packet = 0;
}

bool FfmpegInput::given_up() const {
    return d->given_up;
}

bool FfmpegInput::give_up_now() {
    return d->stop_now();
}

bool FfmpegInput::junk_ended() const {
    return d->junk_ended;
}

std::int64_t FfmpegInput::size() const {
    return d->fd >= 0 ? d->window_size() : -1;
}

void FfmpegInput::quiet_logging() {
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)quiet;
}

} // namespace orvalis
