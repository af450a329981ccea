// What slow playing does to the sound, for the time-stretcher settings a typist could get:
// at 0.5× and 0.75×, the pitch of a 440 Hz tone (it must stay at 440 Hz) and how much of its
// energy strays from it, and for a spoken-like signal (vowels through formant filters, a
// voice whose pitch glides, consonant hiss, syllable loudness; made here) the centroid,
// spread and flatness of its spectrum against the same signal played at 1.0×: the closer,
// the more it sounds like the speaker. Also the processing time per second of audio. The
// product's two settings run through SpeedStage itself (R3 "finer", and the R2 "faster"
// one that replaces it on a slow machine); the others are Rubber Band options beside them.
//
//   bench_speed_quality

#include "playback/core/speed_stage.h"

#include <rubberband/RubberBandStretcher.h>

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <complex>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

using namespace orvalis;
using RubberBand::RubberBandStretcher;

namespace {

constexpr int RATE = 22050;
constexpr int SECONDS = 8;
constexpr int FFT_SIZE = 2048;
constexpr int HOP = 512;

using Signal = std::vector<float>;
using Stretch = std::function<Signal(const Signal&, double)>;

// A 440 Hz tone at half scale.
Signal tone() {
    Signal s(static_cast<std::size_t>(RATE) * SECONDS);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] =
            static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / RATE));
    return s;
}

// A two-pole resonator at `freq` with bandwidth `bw`, run over `in`.
struct Resonator {
    double a1 = 0.0, a2 = 0.0, gain = 0.0, y1 = 0.0, y2 = 0.0;
    void set(double freq, double bw) {
        const double r = std::exp(-M_PI * bw / RATE);
        a1 = 2.0 * r * std::cos(2.0 * M_PI * freq / RATE);
        a2 = -r * r;
        gain = 1.0 - r;
    }
    double run(double x) {
        const double y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

// Vowels through three formants, a glottal pulse train whose pitch glides between 95 and
// 210 Hz, a hissed consonant between syllables, four syllables a second; spoken `slower`
// times as slowly (the same voice, the same pitches), for what a perfect stretch would give.
Signal speech(double slower = 1.0) {
    struct Vowel {
        double f1, f2, f3;
    };
    const Vowel vowels[] = {{730, 1090, 2440},
                            {270, 2290, 3010},
                            {300, 870, 2240},
                            {530, 1840, 2480},
                            {570, 840, 2410}};
    Signal s(static_cast<std::size_t>(std::llround(RATE * SECONDS * slower)));
    Resonator f[3];
    std::mt19937 random(7);
    std::uniform_real_distribution<double> noise(-1.0, 1.0);
    double phase = 0.0;
    const double syllable = 0.25;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const double t = static_cast<double>(i) / RATE / slower;
        const int n = static_cast<int>(t / syllable);
        const double in_syllable = t / syllable - n;
        const Vowel& v = vowels[n % 5];
        if (i % 64 == 0) {
            f[0].set(v.f1, 80);
            f[1].set(v.f2, 110);
            f[2].set(v.f3, 160);
        }
        const double pitch = 150.0 + 55.0 * std::sin(2.0 * M_PI * 0.35 * t) + 20.0 * in_syllable;
        phase += pitch / RATE;
        double pulse = 0.0;
        if (phase >= 1.0) {
            phase -= 1.0;
            pulse = 1.0;
        }
        // Voiced for most of the syllable, a consonant's hiss at its start.
        const double voiced = in_syllable > 0.2 ? std::sin(M_PI * (in_syllable - 0.2) / 0.8) : 0.0;
        const double hiss = in_syllable < 0.15 ? 0.08 * std::sin(M_PI * in_syllable / 0.15) : 0.0;
        const double source = pulse * 6.0 * voiced;
        double out = f[0].run(source) + 0.7 * f[1].run(source) + 0.4 * f[2].run(source);
        out += hiss * noise(random);
        s[i] = static_cast<float>(out);
    }
    float peak = 0.0F;
    for (float x : s)
        peak = std::max(peak, std::abs(x));
    for (float& x : s)
        x *= 0.5F / peak;
    return s;
}

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1) {
        const std::complex<double> w = std::polar(1.0, -2.0 * M_PI / static_cast<double>(len));
        for (std::size_t i = 0; i < n; i += len) {
            std::complex<double> wn = 1.0;
            for (std::size_t k = 0; k < len / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + len / 2] * wn;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wn *= w;
            }
        }
    }
}

// The power spectrum of the Hann-windowed frame starting at `at`.
std::vector<double> power(const Signal& s, std::size_t at, int size = FFT_SIZE) {
    std::vector<std::complex<double>> a(static_cast<std::size_t>(size));
    for (int i = 0; i < size; ++i) {
        const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / (size - 1));
        a[static_cast<std::size_t>(i)] = at + i < s.size() ? s[at + i] * w : 0.0;
    }
    fft(a);
    std::vector<double> p(static_cast<std::size_t>(size / 2));
    for (std::size_t k = 0; k < p.size(); ++k)
        p[k] = std::norm(a[k]);
    return p;
}

struct ToneFigures {
    double pitch = 0.0; // Hz
    double stray = 0.0; // dB of the energy away from the tone, against the tone's
};

// Over the middle of the signal: the peak of long spectra (interpolated), and the energy
// further than 30 Hz from it.
ToneFigures tone_figures(const Signal& s) {
    constexpr int size = 16384;
    double pitch = 0.0;
    double near = 0.0;
    double far = 0.0;
    int frames = 0;
    for (std::size_t at = s.size() / 4; at + size < s.size() * 3 / 4; at += size / 2) {
        const std::vector<double> p = power(s, at, size);
        std::size_t k = 1;
        for (std::size_t i = 1; i + 1 < p.size(); ++i)
            if (p[i] > p[k])
                k = i;
        const double l = std::log(p[k - 1] + 1e-30), c = std::log(p[k] + 1e-30),
                     r = std::log(p[k + 1] + 1e-30);
        const double shift = 0.5 * (l - r) / (l - 2.0 * c + r);
        pitch += (static_cast<double>(k) + shift) * RATE / size;
        const double bin_hz = static_cast<double>(RATE) / size;
        for (std::size_t i = 0; i < p.size(); ++i)
            (std::abs(static_cast<double>(i) - static_cast<double>(k)) * bin_hz <= 30.0 ? near
                                                                                        : far) +=
                p[i];
        ++frames;
    }
    if (frames == 0)
        return {};
    return {pitch / frames, 10.0 * std::log10(far / near + 1e-30)};
}

struct SpectrumFigures {
    double centroid = 0.0; // Hz
    double spread = 0.0;   // Hz
    double flatness = 0.0; // 0 (tonal) to 1 (noise)
};

// Averaged over the frames within 30 dB of the loudest, weighted by their energy.
SpectrumFigures spectrum_figures(const Signal& s) {
    std::vector<std::vector<double>> frames;
    std::vector<double> energy;
    for (std::size_t at = 0; at + FFT_SIZE < s.size(); at += HOP) {
        frames.push_back(power(s, at));
        double e = 0.0;
        for (double x : frames.back())
            e += x;
        energy.push_back(e);
    }
    const double loudest = *std::max_element(energy.begin(), energy.end());
    SpectrumFigures f;
    double weight = 0.0;
    for (std::size_t n = 0; n < frames.size(); ++n) {
        if (energy[n] < loudest * 1e-3)
            continue;
        const std::vector<double>& p = frames[n];
        double sum = 0.0, moment = 0.0, logs = 0.0;
        for (std::size_t k = 1; k < p.size(); ++k) {
            const double hz = static_cast<double>(k) * RATE / FFT_SIZE;
            sum += p[k];
            moment += hz * p[k];
            logs += std::log(p[k] + 1e-20);
        }
        const double centroid = moment / sum;
        double var = 0.0;
        for (std::size_t k = 1; k < p.size(); ++k) {
            const double hz = static_cast<double>(k) * RATE / FFT_SIZE - centroid;
            var += hz * hz * p[k];
        }
        const double count = static_cast<double>(p.size() - 1);
        const double flat = std::exp(logs / count) / (sum / count);
        f.centroid += energy[n] * centroid;
        f.spread += energy[n] * std::sqrt(var / sum);
        f.flatness += energy[n] * flat;
        weight += energy[n];
    }
    f.centroid /= weight;
    f.spread /= weight;
    f.flatness /= weight;
    return f;
}

// Through the product's own stage, at the file's rate (no resampling).
Stretch through_stage(bool finer) {
    return [finer](const Signal& in, double speed) {
        SpeedStage stage;
        stage.configure(RATE, 1, RATE);
        stage.set_finer(finer);
        stage.set_speed(speed);
        stage.restart(0);
        SpeedStage::Block block;
        std::vector<float> planes[2];
        constexpr std::size_t chunk = 1024;
        for (std::size_t at = 0; at < in.size(); at += chunk) {
            const std::size_t n = std::min(chunk, in.size() - at);
            planes[0].assign(in.begin() + static_cast<std::ptrdiff_t>(at),
                             in.begin() + static_cast<std::ptrdiff_t>(at + n));
            stage.process(planes, static_cast<int>(n), at + n >= in.size(), block);
        }
        return block.frames;
    };
}

// Through the product's stage from a file at twice the rate, 44.1 kHz (the signal brought up
// to it first, inside the time shown), which stretches at half the file's rate, and back.
Stretch through_stage_from_twice() {
    return [](const Signal& in, double speed) {
        const auto run = [](const Signal& from, SpeedStage& stage) {
            SpeedStage::Block block;
            std::vector<float> planes[2];
            constexpr std::size_t chunk = 1024;
            for (std::size_t at = 0; at < from.size(); at += chunk) {
                const std::size_t n = std::min(chunk, from.size() - at);
                planes[0].assign(from.begin() + static_cast<std::ptrdiff_t>(at),
                                 from.begin() + static_cast<std::ptrdiff_t>(at + n));
                stage.process(planes, static_cast<int>(n), at + n >= from.size(), block);
            }
            return block.frames;
        };
        SpeedStage up;
        up.configure(RATE, 1, RATE * 2);
        up.restart(0);
        const Signal twice = run(in, up);
        SpeedStage stage;
        stage.configure(RATE * 2, 1, RATE);
        stage.set_speed(speed);
        stage.restart(0);
        return run(twice, stage);
    };
}

// Through a stretcher of these options, as the stage runs one: padded at the start, its
// delay dropped, its tail pushed out.
Stretch through_rubberband(RubberBandStretcher::Options options) {
    return [options](const Signal& in, double speed) {
        const RubberBandStretcher::Options all = options |
                                                 RubberBandStretcher::OptionProcessRealTime |
                                                 RubberBandStretcher::OptionThreadingNever;
        RubberBandStretcher rb(RATE, 1, all, 1.0 / speed);
        constexpr std::size_t chunk = 1024;
        rb.setMaxProcessSize(chunk);
        std::vector<float> zeros(chunk, 0.0F);
        const float* zero[1] = {zeros.data()};
        for (std::size_t pad = rb.getPreferredStartPad(); pad > 0;) {
            const std::size_t n = std::min(pad, chunk);
            rb.process(zero, n, false);
            pad -= n;
        }
        std::size_t drop = rb.getStartDelay();
        const auto wanted = static_cast<std::size_t>(std::llround(in.size() / speed));
        Signal out;
        std::vector<float> buffer;
        const auto take = [&] {
            int available = 0;
            while ((available = rb.available()) > 0) {
                buffer.resize(static_cast<std::size_t>(available));
                float* to[1] = {buffer.data()};
                const std::size_t got = rb.retrieve(to, buffer.size());
                const std::size_t skip = std::min(got, drop);
                drop -= skip;
                out.insert(out.end(), buffer.begin() + static_cast<std::ptrdiff_t>(skip),
                           buffer.begin() + static_cast<std::ptrdiff_t>(got));
            }
        };
        for (std::size_t at = 0; at < in.size(); at += chunk) {
            const float* from[1] = {in.data() + at};
            rb.process(from, std::min(chunk, in.size() - at), false);
            take();
        }
        for (int guard = 0; out.size() < wanted && guard < 256; ++guard) {
            rb.process(zero, chunk, false);
            take();
        }
        out.resize(std::min(out.size(), wanted));
        return out;
    };
}

struct Setting {
    const char* name;
    Stretch stretch;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    using O = RubberBandStretcher;
    const std::vector<Setting> settings = {
        {"R3 finer (the product's)", through_stage(true)},
        {"R3 finer (the product's), file at 44.1 kHz", through_stage_from_twice()},
        {"R2 faster, speech options (its fallback)", through_stage(false)},
        {"R2 faster, defaults", through_rubberband(O::OptionEngineFaster)},
        {"R2 faster, smooth transients, short window",
         through_rubberband(O::OptionEngineFaster | O::OptionTransientsSmooth |
                            O::OptionWindowShort)},
        {"R2 faster, speech options, pitch kept consistent",
         through_rubberband(O::OptionEngineFaster | O::OptionTransientsMixed |
                            O::OptionDetectorCompound | O::OptionPhaseLaminar |
                            O::OptionPitchHighConsistency)},
        {"R3 finer, short window", through_rubberband(O::OptionEngineFiner | O::OptionWindowShort)},
    };
    const Signal pure = tone();
    const Signal voice = speech();
    const SpectrumFigures original = spectrum_figures(voice);
    std::printf("spoken-like signal at 1.0x: centroid %.0f Hz, spread %.0f Hz, flatness %.4f\n",
                original.centroid, original.spread, original.flatness);
    std::printf("%-50s %5s %9s %9s %10s %10s %10s %8s %8s\n", "setting", "speed", "tone Hz",
                "stray dB", "centroid", "spread", "flatness", "length", "ms/s");
    for (const double speed : {0.5, 0.75}) {
        const SpectrumFigures ideal = spectrum_figures(speech(1.0 / speed));
        std::printf("%-50s %5.2f %9s %9s %+9.1f%% %+9.1f%% %+9.1f%%\n",
                    "(the voice itself spoken that slowly)", speed, "", "",
                    100.0 * (ideal.centroid / original.centroid - 1.0),
                    100.0 * (ideal.spread / original.spread - 1.0),
                    100.0 * (ideal.flatness / original.flatness - 1.0));
        for (const Setting& s : settings) {
            const auto started = std::chrono::steady_clock::now();
            const Signal slow_tone = s.stretch(pure, speed);
            const Signal slow_voice = s.stretch(voice, speed);
            const double ms = std::chrono::duration<double, std::milli>(
                                  std::chrono::steady_clock::now() - started)
                                  .count();
            const ToneFigures t = tone_figures(slow_tone);
            const SpectrumFigures f = spectrum_figures(slow_voice);
            const double length =
                static_cast<double>(slow_voice.size()) * speed / static_cast<double>(voice.size());
            std::printf("%-50s %5.2f %9.2f %9.1f %+9.1f%% %+9.1f%% %+9.1f%% %8.3f %8.1f\n", s.name,
                        speed, t.pitch, t.stray, 100.0 * (f.centroid / original.centroid - 1.0),
                        100.0 * (f.spread / original.spread - 1.0),
                        100.0 * (f.flatness / original.flatness - 1.0), length,
                        ms / (2.0 * SECONDS / speed));
        }
    }
    std::printf("tone Hz: 440 wanted (within 1 %%); stray dB: the energy away from the tone, "
                "lower is cleaner; centroid, spread, flatness: against 1.0x, the nearer to the "
                "voice spoken slowly the better; length: output over input x speed, 1 wanted; "
                "ms/s: processing time per second of output\n");
    return 0;
}
