/*
 * Queues interleaved blocks and hands them out as one run of frames, while keeping two records of
 * what was read. Spans tie the running count of frames read to samples of the file, and a tail of
 * recent frames lets a read be undone. Reading adds to both records; taking back shortens both and
 * empties the queue, so that blocks pushed next continue from the returned sample.
 */
#include "playback/core/block_queue.h"

#include <algorithm>
#include <cstring>

namespace orvalis {

void BlockQueue::reset(int channels, double origin) {
    // At least one channel, because every frame count here is a division by it.
    _channels = std::max(1, channels);
    _origin = origin;
    _blocks.clear();
    _spans.clear();
    _given.clear();
    _fill = 0;
    _consumed = 0;
    _end = false;
}

void BlockQueue::push(std::vector<float>&& frames, double source_start, double step) {
    const auto count = static_cast<std::int64_t>(frames.size()) / _channels;
    if (count == 0)
        return;
    _blocks.push_back(Block{std::move(frames), source_start, step, 0});
    _fill += count;
}

// Gives fewer frames than asked when the queue runs dry, and leaves the rest of `out` untouched.
int BlockQueue::pop(float* out, int frames) {
    int given = 0;
    while (given < frames && !_blocks.empty()) {
        Block& block = _blocks.front();
        const auto size = static_cast<std::int64_t>(block.frames.size()) / _channels;
        const int n = static_cast<int>(std::min<std::int64_t>(frames - given, size - block.read));
        if (_spans.empty() || block.read == 0) {
            _spans.push_back(
                Span{_consumed, block.source_start + block.read * block.step, block.step});
            if (_spans.size() > MAX_SPANS)
                _spans.pop_front();
        }
        std::memcpy(out + static_cast<std::ptrdiff_t>(given) * _channels,
                    block.frames.data() + block.read * _channels,
                    sizeof(float) * static_cast<std::size_t>(n) * _channels);
        _given.insert(_given.end(), block.frames.begin() + block.read * _channels,
                      block.frames.begin() + (block.read + n) * _channels);
        block.read += n;
        given += n;
        _consumed += n;
        _fill -= n;
        // A block goes as soon as its last frame is read, so the front one still has a frame for
        // next_source() to name.
        if (block.read == size)
            _blocks.pop_front();
    }
    // Trimmed now and then, not at every read.
    const auto kept = static_cast<std::size_t>(MAX_GIVEN) * _channels;
    // These sizes are samples: with 2 channels kept is 16384, and once more than 32768 are held
    // the latest 16384 stay.
    if (_given.size() > 2 * kept)
        _given.erase(_given.begin(), _given.end() - static_cast<std::ptrdiff_t>(kept));
    return given;
}

double BlockQueue::next_source() const {
    if (!_blocks.empty()) {
        const Block& block = _blocks.front();
        return block.source_start + static_cast<double>(block.read) * block.step;
    }
    return source_at(_consumed);
}

double BlockQueue::take_back(std::int64_t frames, int keep, std::vector<float>& old) {
    const auto remembered = static_cast<std::int64_t>(_given.size()) / _channels;
    frames = std::clamp<std::int64_t>(frames, 0, std::min(remembered, _consumed));
    // Worked out before the spans and blocks are cut. With nothing to take back, the block waiting
    // names its own start, where source_at() could only extend the last span.
    const double from = frames > 0 ? source_at(_consumed - frames) : next_source();
    old.clear();
    keep = std::max(0, keep);
    // With 100 frames taken back, a keep of 300 copies those 100 and then up to 200 unread ones; a
    // keep of 50 copies 50, yet all 100 leave the record.
    const auto back = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(frames, keep)) * _channels;
    const auto first = _given.end() - static_cast<std::ptrdiff_t>(frames) * _channels;
    old.insert(old.end(), first, first + back);
    _given.erase(first, _given.end());
    for (const Block& block : _blocks) {
        const auto room =
            static_cast<std::int64_t>(keep) * _channels - static_cast<std::int64_t>(old.size());
        if (room <= 0)
            break;
        const auto begin = block.frames.begin() + block.read * _channels;
        const auto n = std::min<std::int64_t>(room, block.frames.end() - begin);
        old.insert(old.end(), begin, begin + n);
    }
    _consumed -= frames;
    // The next pop adds a span at the lowered count, so spans from there on must go, or the
    // indexes would no longer ascend as the search in source_at() needs.
    while (!_spans.empty() && _spans.back().index >= _consumed)
        _spans.pop_back();
    _blocks.clear();
    _fill = 0;
    _end = false;
    return from;
}

double BlockQueue::source_at(std::int64_t index) const {
    // Once old spans have been dropped, an index before the oldest one left gets that span's
    // start, which is only approximate.
    if (_spans.empty() || index < _spans.front().index)
        return _spans.empty() || index < 0 ? _origin : _spans.front().source_start;
    auto it = std::upper_bound(_spans.begin(), _spans.end(), index,
                               [](std::int64_t i, const Span& s) { return i < s.index; });
    // The span before the first one that starts later holds the index. For a span at index 1000
    // with source_start 1000 and step 1.5, index 1200 gives 1000 + 200 * 1.5 = 1300.
    --it;
    return it->source_start + static_cast<double>(index - it->index) * it->step;
}

} // namespace orvalis
