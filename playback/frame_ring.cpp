/*
 * Keeps decoded audio as a queue of sample blocks and remembers which place in the file the frames
 * given out came from. push adds a block, pop copies frames out and notes a span where it starts a
 * block, and source_at follows those spans from an output index back to the source. Nothing here
 * locks, so callers such as EngineShared::pull hold their lock around the call.
 */
#include "playback/frame_ring.h"

#include <algorithm>
#include <cstring>

namespace orvalis {

void FrameRing::reset(int channels, double origin) {
    _channels = std::max(1, channels);
    _origin = origin;
    _blocks.clear();
    _spans.clear();
    _fill = 0;
    _consumed = 0;
    _end = false;
}

void FrameRing::push(std::vector<float>&& frames, double source_start, double step) {
    const auto count = static_cast<std::int64_t>(frames.size()) / _channels;
    if (count == 0)
        return;
    _blocks.push_back(Block{std::move(frames), source_start, step, 0});
    _fill += count;
}

int FrameRing::pop(float* out, int frames) {
    int given = 0;
    while (given < frames && !_blocks.empty()) {
        Block& block = _blocks.front();
        const auto size = static_cast<std::int64_t>(block.frames.size()) / _channels;
        const int n = static_cast<int>(std::min<std::int64_t>(frames - given, size - block.read));
        if (_spans.empty() || block.read == 0) {
            _spans.push_back(
                Span{_consumed, block.source_start + block.read * block.step, block.step});
            // The oldest span goes first; an index before those left gets the oldest start still
            // kept.
            if (_spans.size() > MAX_SPANS)
                _spans.pop_front();
        }
        std::memcpy(out + static_cast<std::ptrdiff_t>(given) * _channels,
                    block.frames.data() + block.read * _channels,
                    sizeof(float) * static_cast<std::size_t>(n) * _channels);
        block.read += n;
        given += n;
        _consumed += n;
        _fill -= n;
        if (block.read == size)
            _blocks.pop_front();
    }
    return given;
}

double FrameRing::next_source() const {
    if (!_blocks.empty()) {
        const Block& block = _blocks.front();
        return block.source_start + static_cast<double>(block.read) * block.step;
    }
    return source_at(_consumed);
}

void FrameRing::drop_ahead(std::vector<float>& head, int keep) {
    head.resize(static_cast<std::size_t>(std::max(0, keep)) * _channels);
    const int got = pop(head.data(), std::max(0, keep));
    head.resize(static_cast<std::size_t>(got) * _channels);
    // Taken back: they were never given out.
    _consumed -= got;
    // Spans noted by the pop above go too. One that began earlier stays, and source_at
    // extrapolates from it.
    while (!_spans.empty() && _spans.back().index >= _consumed)
        _spans.pop_back();
    _blocks.clear();
    _fill = 0;
    _end = false;
}

double FrameRing::source_at(std::int64_t index) const {
    if (_spans.empty() || index < _spans.front().index)
        return _spans.empty() || index < 0 ? _origin : _spans.front().source_start;
    // The check above ensures that a span precedes the one found here. With a span at index 1000,
    // source start 5000 and step 2, index 1010 gives 5000 + 10 * 2 = 5020.
    auto it = std::upper_bound(_spans.begin(), _spans.end(), index,
                               [](std::int64_t i, const Span& s) { return i < s.index; });
    --it;
    return it->source_start + static_cast<double>(index - it->index) * it->step;
}

} // namespace orvalis
