/*
 * Routes every output call to one of two back ends: PulseAudio's, built with the object, or
 * ALSA's, created by open() only when no Pulse server answers. Once _alsa is set, _active() sends
 * everything there and Pulse is no longer tried.
 */
#include "playback/ui/system_output.h"

#ifdef ORVALIS_HAVE_ALSA
#include "playback/core/alsa_output.h"
#endif

namespace orvalis {

SystemOutput::SystemOutput(const QByteArray& device)
    : _device(device), _pulse(std::make_unique<PulseOutput>(device)) {}

SystemOutput::~SystemOutput() = default;

void SystemOutput::set_lost_handler(std::function<void()> handler) {
    _lost = std::move(handler);
    // _lost is also kept here because an ALSA output does not exist yet; open() hands it over when
    // it makes one.
    _pulse->set_lost_handler(_lost);
}

AudioOutput& SystemOutput::_active() const {
    if (_alsa)
        return *_alsa;
    return *_pulse;
}

void SystemOutput::prepare(FrameSource* source) {
    if (!_alsa)
        _pulse->prepare(source);
}

bool SystemOutput::open(FrameSource* source, QString* error) {
    if (_alsa)
        return _alsa->open(source, error);
    QString pulse_error;
    if (_pulse->open(source, &pulse_error))
        return true;
    if (error != nullptr)
        *error = pulse_error;
#ifdef ORVALIS_HAVE_ALSA
    // A server that answered and refused the stream is a failure of its own; only where
    // none answers does ALSA play.
    if (!_pulse->no_server())
        return false;
    auto alsa = std::make_unique<AlsaOutput>();
    alsa->set_lost_handler(_lost);
    QString alsa_error;
    if (!alsa->open(source, &alsa_error)) {
        if (error != nullptr)
            *error = pulse_error + QStringLiteral("; ") + alsa_error;
        return false;
    }
    // Kept only after it has opened: a failed ALSA output is dropped, and the next open() tries
    // Pulse first again.
    _alsa = std::move(alsa);
    return true;
#else
    return false;
#endif
}

bool SystemOutput::is_open() const {
    return _active().is_open();
}

void SystemOutput::set_paused(bool paused) {
    _active().set_paused(paused);
}

void SystemOutput::flush() {
    _active().flush();
}

qint64 SystemOutput::delay_frames() const {
    return _active().delay_frames();
}

bool SystemOutput::fell_back() const {
    // The ALSA output is made without a device name, so a chosen sink is not what plays.
    if (_alsa)
        return !_device.isEmpty();
    return _pulse->fell_back();
}

} // namespace orvalis
