#include "playback/core/alsa_output.h"

#include "playback/core/alsa_library.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

namespace orvalis {

namespace {

QString alsa_error(const QByteArray& device, long error) {
    return QStringLiteral("%1: %2").arg(QString::fromUtf8(device),
                                        QString::fromUtf8(snd_strerror(static_cast<int>(error))));
}

// Asked before the format is set, so that ALSA prints no error for a device without floats.
bool takes_floats(snd_pcm_t* pcm) {
    snd_pcm_hw_params_t* hardware = nullptr;
    if (snd_pcm_hw_params_malloc(&hardware) < 0)
        return true;
    const bool floats = snd_pcm_hw_params_any(pcm, hardware) < 0 ||
                        snd_pcm_hw_params_test_format(pcm, hardware, SND_PCM_FORMAT_FLOAT) == 0;
    snd_pcm_hw_params_free(hardware);
    return floats;
}

} // namespace

AlsaOutput::AlsaOutput(QByteArray device) : _device(std::move(device)) {}

AlsaOutput::~AlsaOutput() {
    _close();
}

void AlsaOutput::_close() {
    {
        const std::lock_guard<std::mutex> guard(_lock);
        _quit = true;
        _wake.notify_all();
    }
    if (_thread.joinable())
        _thread.join();
    if (_pcm != nullptr) {
        snd_pcm_drop(_pcm);
        snd_pcm_close(_pcm);
        _pcm = nullptr;
    }
}

bool AlsaOutput::is_open() const {
    return _pcm != nullptr;
}

bool AlsaOutput::open(FrameSource* source, QString* error) {
    if (_pcm != nullptr)
        return true;
    const auto fail = [&](const QString& why) {
        if (error != nullptr)
            *error = why;
        _close();
        return false;
    };
    if (!AlsaLibrary::load())
        return fail(QStringLiteral("libasound cannot be loaded"));
    // Not blocking: a device another program holds is refused at once rather than waited
    // for on the GUI thread.
    int status =
        snd_pcm_open(&_pcm, _device.constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
    if (status < 0) {
        _pcm = nullptr;
        return fail(alsa_error(_device, status));
    }
    constexpr unsigned int latency_us = TARGET_MS * 1000;
    // A device opened without ALSA's converting plug-in may take integers only.
    _s16 = !takes_floats(_pcm);
    status = snd_pcm_set_params(_pcm, _s16 ? SND_PCM_FORMAT_S16 : SND_PCM_FORMAT_FLOAT,
                                SND_PCM_ACCESS_RW_INTERLEAVED, CHANNELS, RATE, 1, latency_us);
    if (status < 0)
        return fail(alsa_error(_device, status));
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_uframes_t period = 0;
    if ((status = snd_pcm_get_params(_pcm, &buffer, &period)) < 0 || period == 0)
        return fail(alsa_error(_device, status < 0 ? status : -EINVAL));
    _buffer_frames = static_cast<std::int64_t>(buffer);
    _period_frames = static_cast<std::int64_t>(period);
    // A plug-in's delay may pass its buffer (a sound server's behind it).
    _kept_samples =
        static_cast<std::size_t>(std::max<std::int64_t>(2 * static_cast<std::int64_t>(buffer),
                                                        std::int64_t(RATE) * KEPT_MS / 1000)) *
        CHANNELS;
    // Playing starts with the first period, not once the whole buffer is full: a file's
    // last moments after a seek may be shorter than the buffer.
    snd_pcm_sw_params_t* software = nullptr;
    if (snd_pcm_sw_params_malloc(&software) >= 0) {
        if (snd_pcm_sw_params_current(_pcm, software) >= 0 &&
            snd_pcm_sw_params_set_start_threshold(_pcm, software, period) >= 0)
            (void)snd_pcm_sw_params(_pcm, software);
        snd_pcm_sw_params_free(software);
    }
    _source = source;
    _paused = true;
    _gone = false;
    _quit = false;
    _thread = std::thread(&AlsaOutput::_run, this);
    return true;
}

void AlsaOutput::_run() {
    std::unique_lock<std::mutex> guard(_lock);
    while (!_quit) {
        if (_paused || _gone) {
            _wake.wait(guard);
            continue;
        }
        // A speed change: what the device holds and what it was not given yet are dropped,
        // and the new speed is written from the place heard.
        _source->drop_if_asked([this] {
            const qint64 unheard = _held() + static_cast<qint64>(_pending.size() / CHANNELS);
            _pending.clear();
            _written.clear();
            snd_pcm_drop(_pcm);
            snd_pcm_prepare(_pcm);
            return unheard;
        });
        const snd_pcm_sframes_t room = snd_pcm_avail(_pcm);
        if (room < 0) {
            (void)_recover(room);
            continue;
        }
        if (room < _period_frames) {
            // Back when a period has room; a pause, a flush or the end wakes it sooner.
            const auto wait = std::chrono::microseconds((_period_frames - room) * 1000000 / RATE);
            _wake.wait_for(guard, std::max<std::chrono::microseconds>(
                                      wait, std::chrono::milliseconds(RETRY_MS)));
            continue;
        }
        if (_pending.empty()) {
            const auto want = static_cast<int>(std::min<std::int64_t>(room, _period_frames));
            _pending.resize(static_cast<std::size_t>(want) * CHANNELS);
            const int got = _source->pull(_pending.data(), want);
            _pending.resize(static_cast<std::size_t>(std::max(got, 0)) * CHANNELS);
            // The engine had nothing yet (a seek): asked again shortly, until it has.
            if (got <= 0) {
                _wake.wait_for(guard, std::chrono::milliseconds(RETRY_MS));
                continue;
            }
        }
        if (!_write_pending())
            _wake.wait_for(guard, std::chrono::milliseconds(RETRY_MS));
    }
}

// On the output's thread, _lock held.
bool AlsaOutput::_write_pending() {
    const auto frames = static_cast<snd_pcm_uframes_t>(_pending.size() / CHANNELS);
    const void* data = _pending.data();
    if (_s16) {
        _converted.resize(_pending.size());
        std::transform(_pending.begin(), _pending.end(), _converted.begin(), [](float sample) {
            return static_cast<std::int16_t>(
                std::lround(std::clamp(sample, -1.0F, 1.0F) * 32767.0F));
        });
        data = _converted.data();
    }
    const snd_pcm_sframes_t wrote = snd_pcm_writei(_pcm, data, frames);
    if (wrote < 0) {
        (void)_recover(wrote);
        return false;
    }
    const auto taken = static_cast<std::ptrdiff_t>(wrote) * CHANNELS;
    _written.insert(_written.end(), _pending.begin(), _pending.begin() + taken);
    // Trimmed now and then, not at every write.
    if (_written.size() > 2 * _kept_samples)
        _written.erase(_written.begin(),
                       _written.end() - static_cast<std::ptrdiff_t>(_kept_samples));
    _pending.erase(_pending.begin(), _pending.begin() + taken);
    return wrote > 0;
}

// On the output's thread, _lock held.
bool AlsaOutput::_recover(long error) {
    if (error == -EAGAIN)
        return true;
    // An underrun (the engine was late) or a suspend: the device starts again.
    if (snd_pcm_recover(_pcm, static_cast<int>(error), 1) >= 0)
        return true;
    _gone = true;
    if (_lost)
        _lost();
    return false;
}

void AlsaOutput::set_paused(bool paused) {
    const std::lock_guard<std::mutex> guard(_lock);
    if (_pcm == nullptr || paused == _paused)
        return;
    _paused = paused;
    if (paused && !_gone) {
        // What the device holds and has not played goes back ahead of what it was not
        // given yet: the resume plays it first.
        const std::size_t back =
            std::min(static_cast<std::size_t>(_held()) * CHANNELS, _written.size());
        _pending.insert(_pending.begin(), _written.end() - static_cast<std::ptrdiff_t>(back),
                        _written.end());
        _written.clear();
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
    }
    _wake.notify_all();
}

void AlsaOutput::flush() {
    const std::lock_guard<std::mutex> guard(_lock);
    if (_pcm == nullptr)
        return;
    _pending.clear();
    _written.clear();
    if (!_gone) {
        snd_pcm_drop(_pcm);
        snd_pcm_prepare(_pcm);
    }
    _wake.notify_all();
}

qint64 AlsaOutput::delay_frames() const {
    const std::lock_guard<std::mutex> guard(_lock);
    if (_pcm == nullptr)
        return 0;
    return _held() + static_cast<qint64>(_pending.size() / CHANNELS);
}

// _lock held.
qint64 AlsaOutput::_held() const {
    snd_pcm_sframes_t room = 0;
    snd_pcm_sframes_t delay = 0;
    // After an underrun everything given was played.
    if (_gone || snd_pcm_avail_delay(_pcm, &room, &delay) < 0)
        return 0;
    // What the device's buffer holds is not heard yet, whatever a plug-in says of its delay
    // (ALSA's file plug-in over a sound server's tells 0 with its buffer full).
    return std::max<qint64>({delay, _buffer_frames - room, 0});
}

} // namespace orvalis
