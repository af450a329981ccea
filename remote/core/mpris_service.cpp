/*
 * Keeps a copy of the player's state, publishes it on D-Bus and turns client requests into
 * signals. State flows in through the setters, which store a value and announce it with
 * PropertiesChanged if it differs. Requests flow out from the adaptor through the private methods,
 * which convert units and check ranges before emitting; they never alter the stored state. Setters
 * may be called before register_on: the values are kept and simply not announced until a bus name
 * is held.
 */
#include "remote/core/mpris_service.h"

#include "remote/core/mpris_player_adaptor.h"
#include "remote/core/mpris_root_adaptor.h"

#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalis {

const QString MprisService::SERVICE = QStringLiteral("org.mpris.MediaPlayer2.orvalis");
const QString MprisService::OBJECT_PATH = QStringLiteral("/org/mpris/MediaPlayer2");
const QString MprisService::ROOT_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2");
const QString MprisService::PLAYER_INTERFACE = QStringLiteral("org.mpris.MediaPlayer2.Player");

namespace {

// The protocol's id for "no track".
const QString NO_TRACK = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

} // namespace

MprisService::MprisService(QObject* parent) : QObject(parent), _bus(QString()) {
    // Not stored, as nothing here calls it again; being a child of this object is what gets it
    // exported and deleted.
    new MprisRootAdaptor(this);
    _player = new MprisPlayerAdaptor(this);
}

MprisService::~MprisService() {
    if (!_bus.isConnected())
        return;
    if (!_service_name.isEmpty())
        _bus.unregisterService(_service_name);
    // Done even without a name, because register_on can fail after the object was registered.
    _bus.unregisterObject(OBJECT_PATH);
}

bool MprisService::register_on(const QDBusConnection& bus) {
    if (!bus.isConnected())
        return false;
    _bus = bus;
    // The object goes up before the name, so a client that sees the name appear finds the
    // interfaces already there.
    if (!_bus.registerObject(OBJECT_PATH, this))
        return false;
    // A second window is offered as an instance of its own, as the protocol allows.
    _service_name = SERVICE;
    if (!_bus.registerService(_service_name)) {
        // Process 4321 would get "org.mpris.MediaPlayer2.orvalis.instance4321".
        _service_name = SERVICE + QStringLiteral(".instance") +
                        QString::number(QCoreApplication::applicationPid());
        if (!_bus.registerService(_service_name)) {
            // An empty name marks the service as unregistered: _player_changed then stays silent
            // and the destructor gives up no name.
            _service_name.clear();
            return false;
        }
    }
    return true;
}

void MprisService::set_position_source(std::function<qint64()> source) {
    _position = std::move(source);
}

// Asks the source on each call. Without a track or a source the answer is 0, and a negative
// position is raised to 0.
qint64 MprisService::position_ms() const {
    return _track && _position ? std::max<qint64>(0, _position()) : 0;
}

QString MprisService::track_id() const {
    if (!_track)
        return NO_TRACK;
    return QStringLiteral("/io/github/brenwick/orvalis/track/%1").arg(_track_number);
}

std::optional<qint64> MprisService::length_ms() const {
    // Zero or less means the length is not known yet, so callers leave out the length and skip
    // their end-of-track checks.
    if (!_track || _track->length_ms <= 0)
        return std::nullopt;
    return _track->length_ms;
}

QVariantMap MprisService::metadata() const {
    QVariantMap map;
    map.insert(QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(track_id())));
    if (!_track)
        return map;
    map.insert(QStringLiteral("xesam:title"), _track->title);
    map.insert(QStringLiteral("xesam:url"), QUrl::fromLocalFile(_track->path).toString());
    if (!_track->author.isEmpty())
        map.insert(QStringLiteral("xesam:artist"), QStringList{_track->author});
    // Left out while unknown; 90000 ms is published as 90000000 microseconds.
    if (const auto length = length_ms())
        map.insert(QStringLiteral("mpris:length"), static_cast<qlonglong>(*length * 1000));
    return map;
}

void MprisService::set_playback_state(PlaybackState state) {
    if (state == _state)
        return;
    _state = state;
    _player_changed({{QStringLiteral("PlaybackStatus"), _player->playback_status()}});
}

void MprisService::set_rate(double rate) {
    if (rate == _rate)
        return;
    _rate = rate;
    _player_changed({{QStringLiteral("Rate"), _rate}});
}

void MprisService::set_volume(int percent) {
    // Percent becomes the protocol's 0.0 to 1.0 scale: 45 gives 0.45, and 150 is first cut to 100,
    // giving 1.0.
    const double volume = std::clamp(percent, 0, 100) / 100.0;
    if (volume == _volume)
        return;
    _volume = volume;
    // While muted, clients see 0 whatever the level, so the new one is only stored;
    // set_muted(false) announces it.
    if (!_muted)
        _player_changed({{QStringLiteral("Volume"), _volume}});
}

void MprisService::set_muted(bool muted) {
    if (muted == _muted)
        return;
    _muted = muted;
    _player_changed({{QStringLiteral("Volume"), volume()}});
}

void MprisService::set_track(const std::optional<MprisTrack>& track) {
    const bool had = _track.has_value();
    _track = track;
    // Counts each call, even for the same file, so every load has its own track id and a late
    // SetPosition for the previous one no longer matches. It must come before metadata(), which
    // includes the id.
    ++_track_number;
    QVariantMap changed{{QStringLiteral("Metadata"), metadata()}};
    // The three flags depend only on whether there is a track, so going from one dictation to
    // another announces the metadata alone.
    if (had != _track.has_value()) {
        for (const char* name : {"CanPlay", "CanPause", "CanSeek"})
            changed.insert(QString::fromLatin1(name), _track.has_value());
    }
    _player_changed(changed);
}

void MprisService::set_length(qint64 length_ms) {
    if (!_track || _track->length_ms == length_ms)
        return;
    _track->length_ms = length_ms;
    _player_changed({{QStringLiteral("Metadata"), metadata()}});
}

void MprisService::set_can_step(bool can) {
    if (can == _can_step)
        return;
    _can_step = can;
    _player_changed({{QStringLiteral("CanGoNext"), can}, {QStringLiteral("CanGoPrevious"), can}});
}

void MprisService::notify_jump(qint64 position_ms) {
    if (_track)
        emit _player->Seeked(std::max<qint64>(0, position_ms) * 1000);
}

void MprisService::_seek_by(qint64 offset_us) {
    if (!_track)
        return;
    // Works in whole milliseconds: at 10000 ms, an offset of -15000000 gives -5000, which is
    // raised to 0 on emission.
    qint64 target = position_ms() + offset_us / 1000;
    // Past the end stops at the end: the next dictation is the typist's choice.
    if (const auto length = length_ms())
        target = std::min(target, *length);
    emit position_requested(std::max<qint64>(0, target));
}

void MprisService::_set_position(const QString& id, qint64 position_us) {
    // A request for another track, or outside this one, is ignored, as the protocol says.
    if (!_track || id != track_id() || position_us < 0)
        return;
    // Unlike _seek_by, a target past the end is dropped and not clamped: 61 s in a 60 s track does
    // nothing. With an unknown length there is no upper check.
    const qint64 target = position_us / 1000;
    if (const auto length = length_ms(); length && target > *length)
        return;
    emit position_requested(target);
}

void MprisService::_request_rate(double rate) {
    // A rate of zero means a pause to the protocol.
    if (rate <= 0.0 || std::isnan(rate)) {
        emit pause_requested();
        return;
    }
    // Positive rates are brought into the advertised range: 0.25 becomes 0.5 and 3.0 becomes 2.0.
    emit rate_requested(std::clamp(rate, MINIMUM_RATE, MAXIMUM_RATE));
}

void MprisService::_request_volume(double volume) {
    // NaN has to be stopped here, since std::clamp would let it through to the integer conversion.
    if (std::isnan(volume))
        return;
    // Rounded to the nearest percent: 0.456 gives 46, and 1.7 is cut to 1.0, giving 100.
    emit volume_requested(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 100.0)));
}

void MprisService::_player_changed(const QVariantMap& properties) {
    if (_service_name.isEmpty())
        return;
    // Built by hand because QtDBus does not send PropertiesChanged for adaptor properties.
    QDBusMessage signal =
        QDBusMessage::createSignal(OBJECT_PATH, QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last list names properties whose value is withheld; it is empty because the new values
    // travel in the map.
    signal << PLAYER_INTERFACE << properties << QStringList();
    _bus.send(signal);
}

} // namespace orvalis
