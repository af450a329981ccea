#pragma once

// Time and peak resident memory added by a piece of work, for the benchmarks (Linux).

#include <QElapsedTimer>
#include <QStringList>

namespace orvalis::test {

// Kilobytes from a line of /proc/self/status ("VmRSS", "VmHWM"), -1 when absent.
long status_kb(const char* field);
// Lowers the peak resident size to the present one, so that the next peak is that of
// what runs from now on.
bool reset_peak();

struct Measure {
    double ms = 0.0;
    long added_kb = -1;
};

template <typename F> Measure measure(F&& work) {
    Measure m;
    const bool peak_ok = reset_peak();
    const long before = status_kb("VmRSS");
    QElapsedTimer timer;
    timer.start();
    work();
    m.ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    if (peak_ok)
        m.added_kb = status_kb("VmHWM") - before;
    return m;
}

// Runs this program again with `args` and reads the one measurement it prints with
// print_measure, so that the peak memory is that of the work alone.
bool measure_in_child(const QStringList& args, Measure& m);
void print_measure(const Measure& m);

} // namespace orvalis::test
