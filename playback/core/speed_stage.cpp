#include "playback/core/speed_stage.h"

#include <rubberband/RubberBandStretcher.h>

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvalis {

namespace {

using RubberBand::RubberBandStretcher;

constexpr int MAX_PROCESS = 4096;
// Share of the audio's own time the finer engine may take before the faster one replaces
// it at the next start, measured over this much audio.
constexpr double MAX_CPU_SHARE = 0.3;
constexpr double CPU_SAMPLE_SECONDS = 2.0;
// Above this rate the stretch runs at half the file's: speech has next to nothing above a
// quarter of 44.1 or 48 kHz, and the stretcher's work grows with its rate.
constexpr int MAX_STRETCH_RATE = 24000;

// A resampler of planar floats from one rate to another, giving planar or interleaved.
SwrContext* make_resampler(int channels, int from, int to, AVSampleFormat out_format) {
    SwrContext* swr = nullptr;
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    if (swr_alloc_set_opts2(&swr, &layout, out_format, to, &layout, AV_SAMPLE_FMT_FLTP, from, 0,
                            nullptr) < 0 ||
        swr_init(swr) < 0)
        swr_free(&swr);
    av_channel_layout_uninit(&layout);
    return swr;
}

// Speech: the finer engine's defaults suit it; the faster one smooths its transients,
// which keeps consonants from doubling at slow speeds. Both run on this thread alone.
RubberBandStretcher::Options stretcher_options(bool finer) {
    RubberBandStretcher::Options options = RubberBandStretcher::OptionProcessRealTime |
                                           RubberBandStretcher::OptionThreadingNever |
                                           RubberBandStretcher::OptionChannelsTogether;
    if (finer)
        return options | RubberBandStretcher::OptionEngineFiner;
    return options | RubberBandStretcher::OptionEngineFaster |
           RubberBandStretcher::OptionTransientsMixed |
           RubberBandStretcher::OptionDetectorCompound | RubberBandStretcher::OptionPhaseLaminar;
}

} // namespace

struct SpeedStage::Private {
    std::unique_ptr<RubberBandStretcher> stretcher;
    SwrContext* swr = nullptr;
    // To the stretcher's rate, when it runs below the file's.
    SwrContext* down = nullptr;
    std::vector<float> low[2];
    // What the stretcher was made for.
    int engine = 0;
    int rate = 0;
    int channels = 0;
    std::size_t drop = 0; // the stretcher's start delay still to drop
    // What the stretcher owes: the output its input so far makes at the speeds it had,
    // less what it gave. At the end it is pushed out with silence behind the last sample.
    double owed = 0.0;
    std::vector<float> stretched[2];
    std::vector<float> zeros;
    double cpu_seconds = 0.0;
    double audio_seconds = 0.0;

    ~Private() {
        swr_free(&swr);
        swr_free(&down);
    }
};

SpeedStage::SpeedStage() : d(std::make_unique<Private>()) {}

SpeedStage::~SpeedStage() = default;

void SpeedStage::configure(int rate, int channels, int out_rate) {
    _rate = rate;
    _channels = std::clamp(channels, 1, 2);
    _out_rate = out_rate;
    restart(0);
}

bool SpeedStage::stretching() const {
    return _speed != 1.0;
}

void SpeedStage::restart(std::int64_t position) {
    _out_position = static_cast<double>(position);
    swr_free(&d->swr);
    swr_free(&d->down);
    _stretch_rate = stretching() && _rate > MAX_STRETCH_RATE ? _rate / 2 : _rate;
    if (_stretch_rate != _rate) {
        d->down = make_resampler(_channels, _rate, _stretch_rate, AV_SAMPLE_FMT_FLTP);
        if (d->down == nullptr)
            _stretch_rate = _rate;
    }
    if (_stretch_rate != _out_rate && _stretch_rate > 0)
        d->swr = make_resampler(_channels, _stretch_rate, _out_rate, AV_SAMPLE_FMT_FLT);
    if (stretching())
        _make_stretcher();
}

void SpeedStage::_make_stretcher() {
    // One made for this stream and engine is only reset: making one costs more than a seek.
    const int engine = _finer ? 3 : 2;
    const int rate = _stretch_rate;
    if (d->stretcher && d->engine == engine && d->rate == rate && d->channels == _channels) {
        d->stretcher->reset();
        d->stretcher->setTimeRatio(1.0 / _speed);
    } else {
        d->stretcher = std::make_unique<RubberBandStretcher>(
            static_cast<std::size_t>(rate), static_cast<std::size_t>(_channels),
            stretcher_options(_finer), 1.0 / _speed);
        d->stretcher->setMaxProcessSize(MAX_PROCESS);
        d->engine = engine;
        d->rate = rate;
        d->channels = _channels;
    }
    // Padded and trimmed as Rubber Band asks, so that the first frame out is the sample
    // the stretch starts at.
    std::size_t pad = d->stretcher->getPreferredStartPad();
    d->zeros.assign(MAX_PROCESS, 0.0F);
    const float* zero_planes[2] = {d->zeros.data(), d->zeros.data()};
    while (pad > 0) {
        const std::size_t n = std::min<std::size_t>(pad, MAX_PROCESS);
        d->stretcher->process(zero_planes, n, false);
        pad -= n;
    }
    d->drop = d->stretcher->getStartDelay();
    d->owed = 0.0;
}

void SpeedStage::set_speed(double speed) {
    if (speed > 0.0)
        _speed = speed;
}

void SpeedStage::_emit(const float* const* planes, int count, Block& out) {
    if (count <= 0 && d->swr == nullptr)
        return;
    const double step = _speed * _rate / _out_rate;
    if (out.frames.empty()) {
        out.source_start = _out_position;
        out.step = step;
    }
    int produced = 0;
    if (d->swr == nullptr) {
        const float* left = planes[0];
        const float* right = planes[_channels > 1 ? 1 : 0];
        // Only a flush of the resampler comes without samples.
        if (left == nullptr || right == nullptr)
            return;
        const std::size_t at = out.frames.size();
        out.frames.resize(at + static_cast<std::size_t>(count) * _channels);
        float* to = out.frames.data() + at;
        for (int i = 0; i < count; ++i) {
            *to++ = left[i];
            if (_channels > 1)
                *to++ = right[i];
        }
        produced = count;
    } else {
        const int room = swr_get_out_samples(d->swr, count);
        if (room <= 0)
            return;
        const std::size_t at = out.frames.size();
        out.frames.resize(at + static_cast<std::size_t>(room) * _channels);
        auto* to = reinterpret_cast<std::uint8_t*>(out.frames.data() + at);
        const std::uint8_t* from[2] = {
            reinterpret_cast<const std::uint8_t*>(count > 0 ? planes[0] : nullptr),
            reinterpret_cast<const std::uint8_t*>(count > 0 ? planes[_channels - 1] : nullptr)};
        produced = std::max(0, swr_convert(d->swr, &to, room, count > 0 ? from : nullptr, count));
        out.frames.resize(at + static_cast<std::size_t>(produced) * _channels);
    }
    _out_position += produced * step;
}

void SpeedStage::process(const std::vector<float> (&planes)[2], int count, bool final, Block& out) {
    if (!stretching()) {
        const float* ptrs[2] = {planes[0].data(), planes[_channels - 1].data()};
        _emit(ptrs, count, out);
        if (final && d->swr != nullptr)
            _emit(ptrs, 0, out);
        return;
    }
    RubberBandStretcher& rb = *d->stretcher;
    const auto started = std::chrono::steady_clock::now();
    const auto take_out = [&](bool tail) {
        int available = 0;
        while ((available = rb.available()) > 0) {
            for (int c = 0; c < _channels; ++c)
                d->stretched[c].resize(static_cast<std::size_t>(available));
            float* outs[2] = {d->stretched[0].data(), d->stretched[_channels - 1].data()};
            std::size_t got = rb.retrieve(outs, static_cast<std::size_t>(available));
            const std::size_t skip = std::min(got, d->drop);
            d->drop -= skip;
            got -= skip;
            if (tail)
                got = std::min(got, static_cast<std::size_t>(std::max(0.0, std::ceil(d->owed))));
            const float* kept[2] = {outs[0] + skip, outs[1] + skip};
            _emit(kept, static_cast<int>(got), out);
            d->owed -= static_cast<double>(got);
        }
    };
    // At the stretcher's rate; at the end what the resampler holds too.
    const std::vector<float>* in = planes;
    int in_count = count;
    if (d->down != nullptr) {
        d->low[0].clear();
        d->low[1].clear();
        const auto convert = [&](bool flush) {
            const int room = swr_get_out_samples(d->down, flush ? 0 : count);
            if (room <= 0)
                return;
            const std::size_t at = d->low[0].size();
            std::uint8_t* to[2] = {nullptr, nullptr};
            for (int c = 0; c < _channels; ++c) {
                d->low[c].resize(at + static_cast<std::size_t>(room));
                to[c] = reinterpret_cast<std::uint8_t*>(d->low[c].data() + at);
            }
            const std::uint8_t* from[2] = {
                reinterpret_cast<const std::uint8_t*>(planes[0].data()),
                reinterpret_cast<const std::uint8_t*>(planes[_channels - 1].data())};
            const int got = std::max(
                0, swr_convert(d->down, to, room, flush ? nullptr : from, flush ? 0 : count));
            for (int c = 0; c < _channels; ++c)
                d->low[c].resize(at + static_cast<std::size_t>(got));
        };
        if (count > 0)
            convert(false);
        if (final)
            convert(true);
        in = d->low;
        in_count = static_cast<int>(d->low[0].size());
    }
    int done = 0;
    while (done < in_count) {
        const int n = std::min(MAX_PROCESS, in_count - done);
        const float* ptrs[2] = {in[0].data() + done, in[_channels - 1].data() + done};
        rb.process(ptrs, static_cast<std::size_t>(n), false);
        d->owed += n / _speed;
        done += n;
        take_out(false);
    }
    if (final) {
        // The last samples are still inside the stretcher: silence behind them brings them
        // out, and only what they owe is kept.
        const float* zero_planes[2] = {d->zeros.data(), d->zeros.data()};
        for (int guard = 0; d->owed >= 1.0 && guard < 64; ++guard) {
            rb.process(zero_planes, MAX_PROCESS, false);
            take_out(true);
        }
    }
    if (final && d->swr != nullptr) {
        const float* none[2] = {nullptr, nullptr};
        _emit(none, 0, out);
    }
    if (_finer) {
        d->cpu_seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        d->audio_seconds += static_cast<double>(count) / _rate;
        if (d->audio_seconds >= CPU_SAMPLE_SECONDS) {
            if (d->cpu_seconds > MAX_CPU_SHARE * d->audio_seconds)
                _finer = false;
            d->cpu_seconds = 0.0;
            d->audio_seconds = 0.0;
        }
    }
}

} // namespace orvalis
