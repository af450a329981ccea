#pragma once

#include <QString>
#include <QVector>

#include <atomic>
#include <cstdint>
#include <optional>

namespace orvalis {

// Whether libsndfile is usable in this process. Decided once, when the program starts;
// while it is false the waveform view never decodes anything.
extern bool WAVEFORM_AVAILABLE;
bool decide_waveform_available();

// Reduces an audio file to the few thousand values the waveform view draws: the mean of
// the channels at every step-th frame, scaled so that the largest magnitude is 1.0.
// Memory stays small whatever the length of the file: frames are read block by block and
// dropped at once, and in formats whose seeking is exact only the kept frames are read.
// libsndfile reads PCM and FLAC; FFmpeg the lossy formats and what libsndfile cannot read.
class WaveformDecoder {
public:
    // How the frames are read; Automatic picks per format, the others are there so that
    // the two ways can be compared.
    enum class Reading { Automatic, WholeFile, KeptFramesOnly };

    // The reduced values, or no value when the file cannot be opened or decoded, has no
    // frames, or keep_going was lowered before the end. `used`, when given, receives the
    // way the frames were read in the end (WholeFile or KeptFramesOnly).
    static std::optional<QVector<float>> decode(const QString& path,
                                                Reading reading = Reading::Automatic,
                                                const std::atomic<bool>* keep_going = nullptr,
                                                Reading* used = nullptr);

    // Frames between two kept values: max(1, frames / 2000).
    static std::int64_t step_for(std::int64_t frames);
    // Values kept from `frames` frames, one every `step`: frames / step rounded up.
    static std::int64_t kept_count(std::int64_t frames, std::int64_t step);
    // Divides every value by the largest magnitude, when that is above 0.
    static void normalise(QVector<float>& values);
    // Whether libsndfile lands exactly on the asked frame in this format (a libsndfile
    // format code, major and sub-format together).
    static bool seeks_exactly(int format);
};

} // namespace orvalis
