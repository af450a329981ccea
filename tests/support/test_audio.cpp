/*
 * Fills a buffer with interleaved samples from a callback, one block at a time, and lets
 * libsndfile convert each block to the file's own sample format; the tone writer is a thin mono,
 * 16-bit call into the same loop.
 */
#include "support/test_audio.h"

#include <sndfile.h>

#include <QFile>

#include <algorithm>
#include <cmath>
#include <vector>

namespace orvalis::test {

bool write_audio(const QString& path, int format, int channels, int rate, std::int64_t frames,
                 const SampleFunction& sample) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(QFile::encodeName(path).constData(), SFM_WRITE, &info);
    if (file == nullptr)
        return false;
    // Counted in frames, so the buffer holds this many per channel; 40000 frames go out as 16384,
    // 16384 and 7232.
    constexpr std::int64_t block = 16384;
    std::vector<double> buffer(static_cast<std::size_t>(block * channels));
    bool ok = true;
    for (std::int64_t start = 0; start < frames && ok; start += block) {
        const std::int64_t count = std::min(block, frames - start);
        for (std::int64_t i = 0; i < count; ++i) {
            for (int c = 0; c < channels; ++c)
                buffer[static_cast<std::size_t>(i * channels + c)] = sample(start + i, c);
        }
        ok = sf_writef_double(file, buffer.data(), count) == count;
    }
    // The close stands first in the expression so that it runs even after a short write.
    return sf_close(file) == 0 && ok;
}

bool write_tone_wav(const QString& path, std::int64_t ms, int rate) {
    const double step = 2.0 * M_PI * 440.0 / rate;
    return write_audio(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, rate, ms * rate / 1000,
                       [step](std::int64_t frame, int) { return 0.5 * std::sin(step * frame); });
}

} // namespace orvalis::test
