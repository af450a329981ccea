/*
 * Pulls packets from AudioDecoder, converts each frame to interleaved 16-bit samples with
 * libswresample and appends them to a seekable device. The data size is known only at the end, so
 * a header with size zero goes out first and is overwritten once the samples are written. Both
 * public methods take this path, write() without a cap of its own and decode() into a capped
 * memory buffer, and both turn running out of memory into an ordinary failure.
 */
#include "playback/wav_image.h"

#include "playback/audio_decoder.h"
#include "playback/duration_probe.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <QBuffer>

#include <limits>
#include <new>
#include <vector>

namespace orvalis {

namespace {

constexpr int HEADER_BYTES = 44;

// Low byte first, as WAV requires: 0x1234 goes out as 34 12. Bits above the sixteenth are dropped.
void put16(QByteArray& out, std::uint32_t v) {
    out.append(static_cast<char>(v & 0xff));
    out.append(static_cast<char>((v >> 8) & 0xff));
}

void put32(QByteArray& out, std::uint32_t v) {
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

// The RIFF size leaves out its own first eight bytes, hence 44 - 8 = 36 plus the data. At 11025 Hz
// mono the byte rate is 22050 and the block size 2.
QByteArray wav_header(int rate, int channels, std::uint32_t data_bytes) {
    QByteArray h;
    h.reserve(HEADER_BYTES);
    h.append("RIFF");
    put32(h, 36 + data_bytes);
    h.append("WAVEfmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, static_cast<std::uint32_t>(channels));
    put32(h, static_cast<std::uint32_t>(rate));
    put32(h, static_cast<std::uint32_t>(rate * channels * 2));
    put16(h, static_cast<std::uint32_t>(channels * 2));
    put16(h, 16);
    h.append("data");
    put32(h, data_bytes);
    return h;
}

struct SwrFree {
    void operator()(SwrContext* s) const { swr_free(&s); }
};

// A negative max_bytes means no cap. On false, whatever was already written stays in `out`.
bool write_limited(const QString& path, QIODevice& out, std::int64_t max_bytes,
                   const std::atomic<bool>* keep_going) {
    AudioDecoder decoder;
    if (!decoder.open(path, keep_going) || !out.isWritable() || out.isSequential())
        return false;
    const int rate = decoder.sample_rate();
    const int channels = decoder.channels();
    const qint64 start = out.pos();
    if (out.write(wav_header(rate, channels, 0)) != HEADER_BYTES)
        return false;
    std::unique_ptr<SwrContext, SwrFree> swr;
    int swr_format = -1;
    std::vector<std::int16_t> pcm;
    std::int64_t data = 0;
    std::int64_t packets = 0;
    while (decoder.next_packet(true)) {
        if ((++packets & 255) == 0 && keep_going != nullptr && !keep_going->load())
            return false;
        for (int f = 0; f < decoder.frame_count(); ++f) {
            const AVFrame& frame = decoder.frame(f);
            // The header holds one channel count for the whole file, so a frame with another count
            // is left out.
            if (frame.nb_samples <= 0 || frame.ch_layout.nb_channels != channels)
                continue;
            // Built at the first frame and again when the sample format changes, since a context
            // is set up for one input format.
            if (!swr || swr_format != frame.format) {
                SwrContext* s = nullptr;
                // FFmpeg 5.1 takes the layouts by non-const pointer but only reads them.
                auto* layout = const_cast<AVChannelLayout*>(&frame.ch_layout);
                if (swr_alloc_set_opts2(&s, layout, AV_SAMPLE_FMT_S16, rate, layout,
                                        static_cast<AVSampleFormat>(frame.format),
                                        frame.sample_rate > 0 ? frame.sample_rate : rate, 0,
                                        nullptr) < 0 ||
                    swr_init(s) < 0) {
                    swr_free(&s);
                    return false;
                }
                swr.reset(s);
                swr_format = frame.format;
            }
            // An upper bound per channel; swr_convert returns the real count, and only that much
            // is written: 512 mono samples make 1024 bytes.
            const int room = swr_get_out_samples(swr.get(), frame.nb_samples);
            if (room < 0)
                return false;
            pcm.resize(static_cast<std::size_t>(room) * static_cast<std::size_t>(channels));
            auto* target = reinterpret_cast<std::uint8_t*>(pcm.data());
            const int got = swr_convert(swr.get(), &target, room,
                                        const_cast<const std::uint8_t**>(frame.extended_data),
                                        frame.nb_samples);
            if (got < 0)
                return false;
            const qint64 bytes = qint64(got) * channels * 2;
            data += bytes;
            // Tested before writing, header included: a cap of 100,000,000 leaves 99,999,956 bytes
            // for samples. The second bound keeps 36 + data within the header's 32-bit size field.
            if ((max_bytes >= 0 && data + HEADER_BYTES > max_bytes) ||
                data > std::numeric_limits<std::uint32_t>::max() - 36)
                return false;
            if (out.write(reinterpret_cast<const char*>(pcm.data()), bytes) != bytes)
                return false;
        }
    }
    // A decoder failure after some samples still keeps what was decoded before it.
    if (decoder.failed() && data == 0)
        return false;
    // Remembered so that `out` is left just past the samples, not after the rewritten header.
    const qint64 end = out.pos();
    if (!out.seek(start) ||
        out.write(wav_header(rate, channels, static_cast<std::uint32_t>(data))) != HEADER_BYTES)
        return false;
    return out.seek(end) && data > 0;
}

} // namespace

bool WavImage::write(const QString& path, QIODevice& out, const std::atomic<bool>* keep_going) {
    try {
        return write_limited(path, out, -1, keep_going);
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::optional<QByteArray> WavImage::decode(const QString& path,
                                           const std::atomic<bool>* keep_going) {
    try {
        QByteArray image;
        // Room for the whole image at once, so that growing it never holds two copies.
        if (const auto seconds = DurationProbe::seconds(path)) {
            // Assumes 11025 Hz mono at two bytes a sample, plus 5% to spare: 3600 s gives
            // 83,349,044 bytes. A wrong guess costs only memory or a regrowth, as write_limited
            // enforces the cap.
            const double guess = *seconds * 11025.0 * 2.0 * 1.05 + HEADER_BYTES;
            if (guess < static_cast<double>(MAX_MEMORY_BYTES))
                image.reserve(static_cast<qsizetype>(guess));
        }
        QBuffer buffer(&image);
        if (!buffer.open(QIODevice::WriteOnly))
            return std::nullopt;
        if (!write_limited(path, buffer, MAX_MEMORY_BYTES, keep_going))
            return std::nullopt;
        buffer.close();
        image.squeeze();
        return image;
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

} // namespace orvalis
