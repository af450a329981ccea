#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace orvalis {

// The decoded samples on their way to the output: stretched in time without a change of
// pitch (Rubber Band) when the speed is not 1.0, passed through untouched when it is, then
// brought to the output's rate and interleaved. Every block it gives says which sample of
// the file its first frame comes from and how far each frame moves on in the file.
class SpeedStage {
public:
    struct Block {
        std::vector<float> frames; // interleaved, channels() per frame, at the output rate
        double source_start = 0.0; // sample of the file, at its own rate
        double step = 1.0;         // file samples per output frame
    };

    SpeedStage();
    ~SpeedStage();
    SpeedStage(const SpeedStage&) = delete;
    SpeedStage& operator=(const SpeedStage&) = delete;

    // A new stream: its rate and channels (1 or 2) and the output's rate.
    void configure(int rate, int channels, int out_rate);
    // Starts again at sample `position` of the file: after a seek or a load.
    void restart(std::int64_t position);
    // A new speed, taken at the next restart(): a stretcher primed again at the place to
    // go on from gives frames whose place in the file is exact, which one whose ratio
    // changes midway (its delay changes with it) does not.
    void set_speed(double speed);
    double speed() const { return _speed; }
    bool stretching() const;

    // Takes `count` samples of each of the planes (the next ones of the file) and appends
    // what comes out to `out`, whose source_start it sets when `out` was empty. `final`
    // drains what the stretcher and the resampler still hold.
    void process(const std::vector<float> (&planes)[2], int count, bool final, Block& out);

    // Whether the finer engine (R3) runs; the faster one (R2) takes over when it costs too
    // much of this machine's time.
    bool finer() const { return _finer; }
    // Speech-friendly engine choice, for tests and the benchmark.
    void set_finer(bool finer) { _finer = finer; }

private:
    void _emit(const float* const* planes, int count, Block& out);
    void _make_stretcher();

    struct Private;
    std::unique_ptr<Private> d;
    int _rate = 0;
    int _channels = 1;
    int _out_rate = 0;
    // The rate the stretcher runs at (the file's, or half of it).
    int _stretch_rate = 0;
    double _speed = 1.0;
    bool _finer = true;
    // The file sample of the next frame given out.
    double _out_position = 0.0;
};

} // namespace orvalis
