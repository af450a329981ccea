#pragma once

// Real audio files for the tests and benchmarks, written through libsndfile.

#include <QString>

#include <cstdint>
#include <functional>

namespace orvalis::test {

// The value of one sample, from -1.0 to 1.0, given the frame index and the channel.
using SampleFunction = std::function<double(std::int64_t frame, int channel)>;

// Writes `frames` frames in the libsndfile format `format` (major and sub-format), block
// by block, so that even an hour of audio needs little memory. False when libsndfile
// refuses the format or the file cannot be written.
bool write_audio(const QString& path, int format, int channels, int rate, std::int64_t frames,
                 const SampleFunction& sample);

// A 16-bit mono WAV of `ms` milliseconds: a 440 Hz tone at half scale.
bool write_tone_wav(const QString& path, std::int64_t ms, int rate = 8000);

} // namespace orvalis::test
