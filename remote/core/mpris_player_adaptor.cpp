/*
 * Translates calls on the D-Bus player interface into calls on MprisService and holds no playback
 * state of its own. Property reads return what the service was last told. Writes and commands
 * change nothing here: they become request signals on the service, and a property shows a new
 * value only after the player reports it back through the service's setters.
 */
#include "remote/core/mpris_player_adaptor.h"

#include "remote/core/mpris_service.h"

namespace orvalis {

// The service is passed as the QObject parent: QtDBus finds adaptors among the children of the
// registered object, and the parent deletes them.
MprisPlayerAdaptor::MprisPlayerAdaptor(MprisService* service)
    : QDBusAbstractAdaptor(service), _service(service) {}

QString MprisPlayerAdaptor::playback_status() const {
    switch (_service->playback_state()) {
    case PlaybackState::Playing:
        return QStringLiteral("Playing");
    case PlaybackState::Paused:
        return QStringLiteral("Paused");
    case PlaybackState::Stopped:
        // Stopped leaves the switch to share the final return, so a value outside the enum also
        // reads as "Stopped".
        break;
    }
    return QStringLiteral("Stopped");
}

double MprisPlayerAdaptor::rate() const {
    return _service->rate();
}

void MprisPlayerAdaptor::set_rate(double rate) {
    _service->_request_rate(rate);
}

double MprisPlayerAdaptor::minimum_rate() const {
    return MprisService::MINIMUM_RATE;
}

double MprisPlayerAdaptor::maximum_rate() const {
    return MprisService::MAXIMUM_RATE;
}

QVariantMap MprisPlayerAdaptor::metadata() const {
    return _service->metadata();
}

double MprisPlayerAdaptor::volume() const {
    return _service->volume();
}

void MprisPlayerAdaptor::set_volume(double volume) {
    _service->_request_volume(volume);
}

qlonglong MprisPlayerAdaptor::position() const {
    // Milliseconds become the protocol's microseconds: 1500 ms is reported as 1500000.
    return _service->position_ms() * 1000;
}

bool MprisPlayerAdaptor::can_go_next() const {
    return _service->can_go_next();
}

bool MprisPlayerAdaptor::can_go_previous() const {
    return _service->can_go_previous();
}

bool MprisPlayerAdaptor::can_play() const {
    return _service->has_track();
}

bool MprisPlayerAdaptor::can_pause() const {
    return _service->has_track();
}

bool MprisPlayerAdaptor::can_seek() const {
    return _service->has_track();
}

void MprisPlayerAdaptor::Next() {
    // The flag is checked again here because a client can call the method without reading
    // CanGoNext first.
    if (_service->can_go_next())
        emit _service->next_requested();
}

void MprisPlayerAdaptor::Previous() {
    if (_service->can_go_previous())
        emit _service->previous_requested();
}

void MprisPlayerAdaptor::Pause() {
    emit _service->pause_requested();
}

void MprisPlayerAdaptor::PlayPause() {
    emit _service->play_pause_requested();
}

void MprisPlayerAdaptor::Stop() {
    emit _service->stop_requested();
}

void MprisPlayerAdaptor::Play() {
    emit _service->play_requested();
}

void MprisPlayerAdaptor::Seek(qlonglong Offset) {
    // Offset is signed microseconds; a negative one moves back.
    _service->_seek_by(Offset);
}

void MprisPlayerAdaptor::SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
    _service->_set_position(TrackId.path(), Position);
}

void MprisPlayerAdaptor::OpenUri(const QString&) {
    // No URI schemes are offered: dictations come from the opened folder.
}

} // namespace orvalis
