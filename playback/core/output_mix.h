#pragma once

#include "base/channel_choice.h"

namespace orvalis {

// What the typist chose of the sound, applied to the frames as the output takes them, so
// that a change is heard at once: volume, mute, the channel heard, and a boost of up to
// MAX_BOOST_DB held under full scale by a limiter.
class OutputMix {
public:
    static constexpr double MAX_BOOST_DB = 12.0;
    // The limiter's ceiling, and how fast it lets go (per frame at 48 kHz: about 50 ms).
    static constexpr float CEILING = 0.98F;

    void set_volume(double volume);
    void set_muted(bool muted) { _muted = muted; }
    void set_channels(ChannelChoice choice) { _choice = choice; }
    // Held within 0 to MAX_BOOST_DB.
    void set_boost_db(double db);
    double volume() const { return _volume; }
    bool muted() const { return _muted; }
    ChannelChoice channels() const { return _choice; }
    double boost_db() const { return _boost_db; }

    // Writes `frames` stereo frames to `out` from `in`, which has `in_channels` (1 or 2).
    void apply(const float* in, int in_channels, float* out, int frames);
    // Forgets the limiter's state (a seek: what follows is not what went before).
    void reset() { _envelope = 1.0F; }

private:
    double _volume = 1.0;
    bool _muted = false;
    ChannelChoice _choice = ChannelChoice::Both;
    double _boost_db = 0.0;
    float _boost = 1.0F;
    float _envelope = 1.0F;
};

} // namespace orvalis
