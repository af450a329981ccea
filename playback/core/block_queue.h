#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace orvalis {

// The frames between the decoding worker and the output: blocks, each saying which sample
// of the file its first frame comes from, read frame by frame. It remembers where the
// frames it gave out came from, so that the frame the loudspeaker plays now can be named
// in the file. Not locked: its owner holds the lock.
class BlockQueue {
public:
    // Empties it for frames of `channels` channels that start at sample `origin` of the file.
    void reset(int channels, double origin);
    int channels() const { return _channels; }

    void push(std::vector<float>&& frames, double source_start, double step);
    // The end of the stream follows the frames already pushed.
    void push_end() { _end = true; }
    // Frames waiting to be read.
    std::int64_t fill() const { return _fill; }
    // Copies up to `frames` frames to `out` (channels() each); how many it gave.
    int pop(float* out, int frames);
    // Frames read since the reset.
    std::int64_t consumed() const { return _consumed; }
    // Everything up to the end has been read.
    bool drained() const { return _end && _fill == 0; }

    // The sample of the file that the next frame to be read comes from.
    double next_source() const;
    // Takes back the last `frames` frames read (an output dropped them unheard), as far as
    // it remembers them, and takes out every frame not yet read, and the end: those are made
    // again. The first `keep` of all these (fewer if there are not as many) are left in
    // `old`, interleaved; returns the sample of the file of the first, where reading goes on.
    double take_back(std::int64_t frames, int keep, std::vector<float>& old);

    // The sample of the file that the frame `index` (counted as consumed() counts) came
    // from; the origin for a frame before the first one read.
    double source_at(std::int64_t index) const;

private:
    struct Block {
        std::vector<float> frames;
        double source_start = 0.0;
        double step = 1.0;
        std::int64_t read = 0; // frames of it already read
    };
    struct Span {
        std::int64_t index = 0; // consumed() at its first frame
        double source_start = 0.0;
        double step = 1.0;
    };
    static constexpr std::size_t MAX_SPANS = 64;
    // The frames read last that take_back() can take back (about 170 ms).
    static constexpr std::int64_t MAX_GIVEN = 8192;

    int _channels = 1;
    double _origin = 0.0;
    std::deque<Block> _blocks;
    std::deque<Span> _spans;
    // The frames read last, interleaved, at least MAX_GIVEN of them once there are as many.
    std::vector<float> _given;
    std::int64_t _fill = 0;
    std::int64_t _consumed = 0;
    bool _end = false;
};

} // namespace orvalis
