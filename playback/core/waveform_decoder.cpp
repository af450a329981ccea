#include "playback/core/waveform_decoder.h"

#include "playback/core/dss_header.h"
#include "playback/core/ffmpeg_waveform.h"
#include "playback/core/media_file.h"

#ifdef _WIN32
#define ENABLE_SNDFILE_WINDOWS_PROTOTYPES 1
#include <windows.h>
#endif
#include <sndfile.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>
#include <vector>

namespace orvalis {

bool decide_waveform_available() {
    const char* version = sf_version_string();
    return version != nullptr && *version != '\0';
}

bool WAVEFORM_AVAILABLE = decide_waveform_available();

namespace {

constexpr std::int64_t TARGET_VALUES = 2000;
// Doubles per read block, whatever the channel count: 512 KiB.
constexpr std::int64_t BLOCK_VALUES = 65536;
// Below these steps reading straight through costs less than seeking to every kept frame;
// a FLAC seek decodes a whole FLAC frame (a few thousand samples) and searches for it.
constexpr std::int64_t MIN_SEEK_STEP_PCM = 64;
constexpr std::int64_t MIN_SEEK_STEP_FLAC = 16384;

struct SndfileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using SndfileHandle = std::unique_ptr<SNDFILE, SndfileCloser>;

SndfileHandle open_for_reading(const QString& path, SF_INFO& info) {
    info = SF_INFO{};
#ifdef _WIN32
    return SndfileHandle(
        sf_wchar_open(reinterpret_cast<const wchar_t*>(path.utf16()), SFM_READ, &info));
#else
    // On the descriptor checked to be a regular file: libsndfile's own opening of a pipe
    // would wait for a writer.
    const int fd = MediaFile::open_descriptor(path);
    if (fd < 0)
        return SndfileHandle();
    return SndfileHandle(sf_open_fd(fd, SFM_READ, &info, SF_TRUE));
#endif
}

bool cancelled(const std::atomic<bool>* keep_going) {
    return keep_going != nullptr && !keep_going->load(std::memory_order_relaxed);
}

// A value that is not a finite number (only floating-point files hold such) counts as
// silence, so one bad sample cannot spoil the scaling of the whole view; so does a mean
// too large for a float.
float frame_mean(const double* frame, int channels) {
    double sum = 0.0;
    for (int c = 0; c < channels; ++c) {
        const double v = frame[c];
        sum += std::isfinite(v) ? v : 0.0;
    }
    const float mean = static_cast<float>(sum / channels);
    return std::isfinite(mean) ? mean : 0.0f;
}

// Reads every frame in blocks, at most `limit` of them, and keeps every step-th mean, the
// step taken from `frames`. Returns the number of frames actually read (-1 when cancelled),
// which differs from `frames` only when the header's count was wrong.
std::int64_t keep_reading_through(SNDFILE* file, int channels, std::int64_t frames,
                                  QVector<float>& kept, const std::atomic<bool>* keep_going,
                                  std::int64_t limit = INT64_MAX) {
    const std::int64_t step = WaveformDecoder::step_for(frames);
    const std::int64_t block = std::max<std::int64_t>(1, BLOCK_VALUES / channels);
    std::vector<double> buffer(static_cast<std::size_t>(block * channels));
    kept.clear();
    kept.reserve(static_cast<int>(WaveformDecoder::kept_count(frames, step)));
    std::int64_t start = 0; // index of the first frame of the block
    std::int64_t next = 0;  // index of the next frame to keep
    while (true) {
        if (cancelled(keep_going))
            return -1;
        const sf_count_t got =
            sf_readf_double(file, buffer.data(), std::min<std::int64_t>(block, limit - start));
        if (got <= 0)
            break;
        for (; next < start + got; next += step)
            kept.append(frame_mean(buffer.data() + (next - start) * channels, channels));
        start += got;
    }
    return start;
}

// Seeks to each kept frame and reads that frame alone. False when a seek or a read did
// not give what was asked; the caller then reads through instead.
bool keep_by_seeking(SNDFILE* file, int channels, std::int64_t frames, QVector<float>& kept,
                     const std::atomic<bool>* keep_going, bool& was_cancelled) {
    const std::int64_t step = WaveformDecoder::step_for(frames);
    const std::int64_t count = WaveformDecoder::kept_count(frames, step);
    std::vector<double> frame(static_cast<std::size_t>(channels));
    kept.clear();
    kept.reserve(static_cast<int>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        if ((k & 63) == 0 && cancelled(keep_going)) {
            was_cancelled = true;
            return false;
        }
        const std::int64_t index = k * step;
        if (sf_seek(file, index, SEEK_SET) != index)
            return false;
        if (sf_readf_double(file, frame.data(), 1) != 1)
            return false;
        kept.append(frame_mean(frame.data(), channels));
    }
    return true;
}

// The lossy formats: FFmpeg decodes them faster (MP3 and Opus on several threads at once),
// and knows their length without libsndfile's second reading when its count was wrong.
bool decoded_faster_by_ffmpeg(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_OGG || major == SF_FORMAT_MPEG;
}

// An MP3 (its tags, or a frame's sync) or an Ogg stream, by the file's first bytes.
bool starts_lossy(const QByteArray& start) {
    const auto byte = [&start](int i) { return static_cast<unsigned char>(start.at(i)); };
    return start.startsWith("OggS") || start.startsWith("ID3") ||
           (start.size() >= 2 && byte(0) == 0xff && (byte(1) & 0xe0) == 0xe0);
}

bool wants_seeking(const SF_INFO& info) {
    if (!WaveformDecoder::seeks_exactly(info.format))
        return false;
    const std::int64_t step = WaveformDecoder::step_for(info.frames);
    const bool flac = (info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_FLAC;
    return step >= (flac ? MIN_SEEK_STEP_FLAC : MIN_SEEK_STEP_PCM);
}

std::optional<QVector<float>> decode_file(const QString& path, WaveformDecoder::Reading reading,
                                          const std::atomic<bool>* keep_going,
                                          WaveformDecoder::Reading& used) {
    used = WaveformDecoder::Reading::WholeFile;
    const auto start = MediaFile::read_start(path, DssHeader::READ_SIZE);
    if (!start)
        return std::nullopt;
    // A DSS Pro has no free decoder: whatever a reader would make of its bytes is noise.
    if (const auto header = DssHeader::read(*start); header && header->kind == DssHeader::Kind::Ds2)
        return std::nullopt;
    // MP3 and Ogg go to FFmpeg without libsndfile's opening, which would read an MP3's
    // tags, a cover picture of megabytes among them.
    if (reading == WaveformDecoder::Reading::Automatic && starts_lossy(*start))
        return FfmpegWaveform::parallel(path, 0, keep_going);
    SF_INFO info;
    SndfileHandle file = open_for_reading(path, info);
    if (!file) {
        // AAC, DSS and whatever else libsndfile cannot read.
        return FfmpegWaveform::parallel(path, 0, keep_going);
    }
    if (reading == WaveformDecoder::Reading::Automatic && decoded_faster_by_ffmpeg(info.format)) {
        file.reset();
        return FfmpegWaveform::parallel(path, 0, keep_going);
    }
    if (info.channels <= 0 || info.frames <= 0) {
        // A header that counts no frames (a recorder that crashed before writing it) may
        // still be followed by them: FFmpeg reads on to the end of the file.
        file.reset();
        return FfmpegWaveform::parallel(path, 0, keep_going);
    }
    // Integer samples as doubles in [-1.0, 1.0]; libsndfile's default, stated here.
    sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);

    QVector<float> kept;
    bool seek = false;
    switch (reading) {
    case WaveformDecoder::Reading::Automatic:
        seek = wants_seeking(info);
        break;
    case WaveformDecoder::Reading::KeptFramesOnly:
        seek = WaveformDecoder::seeks_exactly(info.format);
        break;
    case WaveformDecoder::Reading::WholeFile:
        break;
    }
    bool done = false;
    if (seek) {
        bool was_cancelled = false;
        done = keep_by_seeking(file.get(), info.channels, info.frames, kept, keep_going,
                               was_cancelled);
        if (was_cancelled)
            return std::nullopt;
        if (done)
            used = WaveformDecoder::Reading::KeptFramesOnly;
        if (!done && sf_seek(file.get(), 0, SEEK_SET) != 0)
            file = open_for_reading(path, info);
        if (!file)
            return std::nullopt;
    }
    if (!done) {
        const std::int64_t read =
            keep_reading_through(file.get(), info.channels, info.frames, kept, keep_going);
        if (read < 0)
            return std::nullopt;
        if (read != info.frames) {
            // The header's frame count was wrong: read again with the true count, so the
            // step is the one the whole file calls for. From a fresh opening, not a seek to
            // the start: libsndfile's MP3 reader resyncs differently after a seek and may read
            // on past the damage that ended the first reading, which would give more values
            // than the step allows. Never more frames than the first reading, in any case.
            if (read == 0) {
                file.reset();
                return FfmpegWaveform::parallel(path, 0, keep_going);
            }
            const std::int64_t frames = read;
            file = open_for_reading(path, info);
            if (!file)
                return std::nullopt;
            sf_command(file.get(), SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
            if (keep_reading_through(file.get(), info.channels, frames, kept, keep_going, frames) <
                0)
                return std::nullopt;
        }
    }
    if (kept.isEmpty())
        return std::nullopt;
    WaveformDecoder::normalise(kept);
    return kept;
}

} // namespace

// Rounded up without frames + step - 1, which overflows for a header claiming 2^63 frames.
std::int64_t WaveformDecoder::kept_count(std::int64_t frames, std::int64_t step) {
    return frames / step + (frames % step != 0 ? 1 : 0);
}

void WaveformDecoder::normalise(QVector<float>& values) {
    float peak = 0.0f;
    for (float v : values)
        peak = std::max(peak, std::fabs(v));
    if (peak > 0.0f) {
        for (float& v : values)
            v = v / peak;
    }
}

std::int64_t WaveformDecoder::step_for(std::int64_t frames) {
    return std::max<std::int64_t>(1, frames / TARGET_VALUES);
}

bool WaveformDecoder::seeks_exactly(int format) {
    const int major = format & SF_FORMAT_TYPEMASK;
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (major) {
    case SF_FORMAT_FLAC:
        return true;
    case SF_FORMAT_WAV:
    case SF_FORMAT_WAVEX:
    case SF_FORMAT_RF64:
    case SF_FORMAT_W64:
    case SF_FORMAT_AIFF:
        break;
    default:
        return false;
    }
    switch (sub) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
    case SF_FORMAT_PCM_16:
    case SF_FORMAT_PCM_24:
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_ULAW:
    case SF_FORMAT_ALAW:
        return true;
    default:
        return false;
    }
}

std::optional<QVector<float>> WaveformDecoder::decode(const QString& path, Reading reading,
                                                      const std::atomic<bool>* keep_going,
                                                      Reading* used) {
    if (!WAVEFORM_AVAILABLE || !MediaFile::is_regular(path))
        return std::nullopt;
    Reading way = Reading::WholeFile;
    try {
        auto result = decode_file(path, reading, keep_going, way);
        if (used != nullptr)
            *used = way;
        return result;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace orvalis
