/*
 * Records a sound server's monitor through a parec child process and finds when sound or silence
 * was heard. A reader thread appends samples to _samples and notes in _arrivals the running total
 * with its arrival time, both under _lock. The queries take the same lock, turn their times into
 * sample indexes with _index_at() and turn the answer back with _time_of(). Times passed in must
 * come from the clock of now_ms(), and what has not arrived yet is not waited for.
 */
#include "support/monitor_recorder.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace orvalis::test {

MonitorRecorder::~MonitorRecorder() {
    stop();
}

double MonitorRecorder::now_ms() {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

bool MonitorRecorder::start(const SoundServer& server) {
    // The exec makes parec take the shell's place, so the process pclose waits for is parec
    // itself.
    const QString command =
        QStringLiteral("PULSE_SERVER=%1 exec parec --device=%2 --format=float32le --rate=%3 "
                       "--channels=1 --latency-msec=1 --raw")
            .arg(server.address(), SoundServer::monitor())
            .arg(RATE);
    _pipe = popen(command.toLocal8Bit().constData(), "r");
    if (_pipe == nullptr)
        return false;
    // Set before the thread exists, since _read() leaves its loop as soon as it sees false.
    _running = true;
    _reader = std::thread([this] { _read(); });
    return true;
}

void MonitorRecorder::stop() {
    // A null pipe means never started or already stopped, which lets the destructor call this
    // after an explicit stop().
    if (_pipe == nullptr)
        return;
    // The reader sees the flag at parec's next write (every millisecond); parec then ends
    // on its closed pipe, which pclose waits for.
    _running = false;
    // The reader uses _pipe until it ends, so it is joined before the pipe is closed.
    if (_reader.joinable())
        _reader.join();
    pclose(_pipe);
    _pipe = nullptr;
}

void MonitorRecorder::_read() {
    float block[48];
    while (_running) {
        // Blocks until 48 samples are there, 1 ms at 48000 Hz, or the stream ends; 0 means that
        // parec has gone.
        const std::size_t got = std::fread(block, sizeof(float), 48, _pipe);
        // Taken before the lock, so that a long query holding it does not make the samples seem to
        // arrive later.
        const double at = now_ms();
        if (got == 0)
            break;
        const std::lock_guard<std::mutex> guard(_lock);
        _samples.insert(_samples.end(), block, block + got);
        _arrivals.emplace_back(static_cast<std::int64_t>(_samples.size()), at);
    }
}

// The caller holds _lock. With a read that brought the total to 48 at 5.0 ms, index 10 has 37
// samples after it, 0.77 ms, and so gets about 4.23 ms.
double MonitorRecorder::_time_of(std::int64_t index) const {
    // The arrival of the read that brought it, less the samples that came after it in it.
    auto it = std::lower_bound(
        _arrivals.begin(), _arrivals.end(), index + 1,
        [](const std::pair<std::int64_t, double>& a, std::int64_t i) { return a.first < i; });
    // An index past the last sample takes the time of the last arrival, or 0 when nothing was
    // recorded.
    if (it == _arrivals.end())
        return _arrivals.empty() ? 0.0 : _arrivals.back().second;
    return it->second - static_cast<double>(it->first - 1 - index) * 1000.0 / RATE;
}

// The caller holds _lock. With totals of 432 at 9.0 ms and 480 at 10.0 ms, 9.5 ms finds the second
// read and steps back 24 samples, to index 456. A time after the last arrival gives the sample
// count, which serves as an exclusive end.
std::int64_t MonitorRecorder::_index_at(double ms) const {
    auto it = std::lower_bound(
        _arrivals.begin(), _arrivals.end(), ms,
        [](const std::pair<std::int64_t, double>& a, double t) { return a.second < t; });
    if (it == _arrivals.end())
        return static_cast<std::int64_t>(_samples.size());
    // Its read spans 1 ms back from its arrival.
    const std::int64_t end = it->first;
    const auto back = static_cast<std::int64_t>((it->second - ms) * RATE / 1000.0);
    // A time from before the recording steps back past the first sample, hence the floor at 0.
    return std::max<std::int64_t>(0, end - back);
}

double MonitorRecorder::first_loud(double from_ms, float level, double until_ms) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::int64_t from = _index_at(from_ms);
    const std::int64_t to = _index_at(until_ms);
    for (std::int64_t i = from; i < to; ++i) {
        if (std::abs(_samples[static_cast<std::size_t>(i)]) > level)
            return _time_of(i);
    }
    return -1.0;
}

double MonitorRecorder::first_quiet(double from_ms, float level, double quiet_ms,
                                    double until_ms) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::int64_t from = _index_at(from_ms);
    const std::int64_t to = _index_at(until_ms);
    // 20 ms asks for 960 samples in a row; one sample at or above the level starts the count
    // again.
    const auto need = static_cast<std::int64_t>(quiet_ms * RATE / 1000.0);
    std::int64_t run = 0;
    for (std::int64_t i = from; i < to; ++i) {
        run = std::abs(_samples[static_cast<std::size_t>(i)]) < level ? run + 1 : 0;
        // i is the last sample of the stretch, so its start lies run - 1 samples earlier.
        if (run >= need)
            return _time_of(i - run + 1);
    }
    return -1.0;
}

double MonitorRecorder::frequency(double from_ms, double until_ms) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::int64_t from = _index_at(from_ms);
    const std::int64_t to = _index_at(until_ms);
    std::int64_t first = -1;
    std::int64_t last = -1;
    int crossings = 0;
    // Starts at 1 at the earliest because each step looks at the sample before. Testing below
    // zero, then zero or above, counts a rise through an exact zero once.
    for (std::int64_t i = std::max<std::int64_t>(1, from); i < to; ++i) {
        if (_samples[static_cast<std::size_t>(i - 1)] < 0.0F &&
            _samples[static_cast<std::size_t>(i)] >= 0.0F) {
            if (first < 0)
                first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2)
        return -1.0;
    // The crossings enclose one period fewer than their number: 101 crossings spread over 4800
    // samples are 100 periods, so 1000 Hz.
    return (crossings - 1) * static_cast<double>(RATE) / static_cast<double>(last - first);
}

std::vector<float> MonitorRecorder::samples(double from_ms, double until_ms,
                                            double* start_ms) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::int64_t from = _index_at(from_ms);
    // Kept from falling below from, so that reversed times give an empty vector and not an invalid
    // range.
    const std::int64_t to = std::max(from, _index_at(until_ms));
    if (start_ms != nullptr)
        *start_ms = _time_of(from);
    return {_samples.begin() + static_cast<std::ptrdiff_t>(from),
            _samples.begin() + static_cast<std::ptrdiff_t>(to)};
}

// A silence that runs over either end counts only for its part inside; an empty range gives 0.
double MonitorRecorder::longest_quiet(double from_ms, double until_ms, float level) const {
    const std::lock_guard<std::mutex> guard(_lock);
    const std::int64_t from = _index_at(from_ms);
    const std::int64_t to = _index_at(until_ms);
    std::int64_t run = 0;
    std::int64_t longest = 0;
    for (std::int64_t i = from; i < to; ++i) {
        run = std::abs(_samples[static_cast<std::size_t>(i)]) < level ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return static_cast<double>(longest) * 1000.0 / RATE;
}

} // namespace orvalis::test
