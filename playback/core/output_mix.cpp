/*
 * Each frame is widened to stereo, narrowed to the chosen channel, scaled, then limited; the
 * envelope carries over from one call to the next until reset().
 */
#include "playback/core/output_mix.h"

#include <algorithm>
#include <cmath>

namespace orvalis {

namespace {
constexpr float RELEASE = 0.0005F;
}

void OutputMix::set_volume(double volume) {
    _volume = std::clamp(volume, 0.0, 1.0);
}

void OutputMix::set_boost_db(double db) {
    _boost_db = std::isfinite(db) ? std::clamp(db, 0.0, MAX_BOOST_DB) : 0.0;
    _boost = static_cast<float>(std::pow(10.0, _boost_db / 20.0));
}

void OutputMix::apply(const float* in, int in_channels, float* out, int frames) {
    const float gain = _muted ? 0.0F : static_cast<float>(_volume) * _boost;
    // Volume 0.5 with a 6 dB boost gives about 0.998, so the limiter is skipped and its envelope
    // stays as it was.
    const bool limit = gain > 1.0F;
    for (int i = 0; i < frames; ++i) {
        float left = in[0];
        float right = in_channels > 1 ? in[1] : in[0];
        in += in_channels;
        if (_choice == ChannelChoice::Left)
            right = left;
        else if (_choice == ChannelChoice::Right)
            left = right;
        left *= gain;
        right *= gain;
        if (limit) {
            // Instant attack, slow release: a boosted peak never passes the ceiling.
            _envelope += (1.0F - _envelope) * RELEASE;
            // With the envelope at 1, a sample boosted to 1.96 halves it to 0.5, and this same
            // frame already leaves at 0.98.
            const float peak = std::max(std::abs(left), std::abs(right)) * _envelope;
            if (peak > CEILING)
                _envelope *= CEILING / peak;
            left *= _envelope;
            right *= _envelope;
        }
        out[0] = left;
        out[1] = right;
        out += 2;
    }
}

} // namespace orvalis
