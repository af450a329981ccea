#pragma once

// What a null sink plays, recorded from its monitor with the time each piece arrived, so
// that a benchmark can tell when a command was heard: the first loud sample after it, or
// the start of the silence after it.

#include "support/sound_server.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalis::test {

class MonitorRecorder {
public:
    static constexpr int RATE = 48000;

    ~MonitorRecorder();
    // Starts parec on the server's monitor (mono, float) with a 1 ms fragment.
    bool start(const SoundServer& server);
    void stop();

    // Milliseconds on the recorder's clock.
    static double now_ms();
    // The first sample after `from_ms` louder than `level`, as a time in ms; -1 when none
    // came before `until_ms`.
    double first_loud(double from_ms, float level, double until_ms) const;
    // The start of the first stretch of `quiet_ms` below `level` after `from_ms`; -1 if none.
    double first_quiet(double from_ms, float level, double quiet_ms, double until_ms) const;
    // The frequency of the tone between the two times, from its rising zero crossings.
    double frequency(double from_ms, double until_ms) const;
    // The samples heard between the two times; `start_ms` gets the time of the first.
    std::vector<float> samples(double from_ms, double until_ms, double* start_ms) const;
    // The longest stretch below `level` between the two times, in ms.
    double longest_quiet(double from_ms, double until_ms, float level) const;

private:
    double _time_of(std::int64_t index) const;
    std::int64_t _index_at(double ms) const;
    void _read();

    FILE* _pipe = nullptr;
    std::thread _reader;
    std::atomic<bool> _running{false};
    mutable std::mutex _lock;
    std::vector<float> _samples;
    // (samples received so far, arrival time in ms) after each read.
    std::vector<std::pair<std::int64_t, double>> _arrivals;
};

} // namespace orvalis::test
