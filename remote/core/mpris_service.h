#pragma once

#include "base/playback_state.h"
#include "remote/core/mpris_track.h"

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace orvalis {

class MprisPlayerAdaptor;

// The player as desktop media controls, media keys, playerctl and KDE Connect see it: the
// MPRIS interfaces on the session bus. It holds what it was last told of the player and
// asks for changes through signals; the window wires both ways.
class MprisService : public QObject {
    Q_OBJECT

public:
    static const QString SERVICE;
    static const QString OBJECT_PATH;
    static const QString ROOT_INTERFACE;
    static const QString PLAYER_INTERFACE;
    static constexpr double MINIMUM_RATE = 0.5;
    static constexpr double MAXIMUM_RATE = 2.0;

    explicit MprisService(QObject* parent = nullptr);
    // Gives its name and object up: a window that goes leaves the media controls.
    ~MprisService() override;

    // Offers the interfaces on the bus under SERVICE, or under a name of this process's own
    // when another window holds it; false without a bus.
    bool register_on(const QDBusConnection& bus);
    QString service_name() const { return _service_name; }

    // Read when a client asks; the position is not pushed, as the protocol has it.
    void set_position_source(std::function<qint64()> source);

    PlaybackState playback_state() const { return _state; }
    qint64 position_ms() const;
    double rate() const { return _rate; }
    // What is heard: 0 while muted.
    double volume() const { return _muted ? 0.0 : _volume; }
    bool has_track() const { return _track.has_value(); }
    bool can_go_next() const { return _can_step; }
    bool can_go_previous() const { return _can_step; }
    QString track_id() const;
    QVariantMap metadata() const;
    std::optional<qint64> length_ms() const;

signals:
    void raise_requested();
    void quit_requested();
    void play_requested();
    void pause_requested();
    void play_pause_requested();
    void stop_requested();
    void next_requested();
    void previous_requested();
    void position_requested(qint64 position_ms);
    void rate_requested(double rate);
    void volume_requested(int percent);

public slots:
    void set_playback_state(orvalis::PlaybackState state);
    void set_rate(double rate);
    void set_volume(int percent);
    void set_muted(bool muted);
    // A new dictation, or none.
    void set_track(const std::optional<orvalis::MprisTrack>& track);
    // The length once the player knows it.
    void set_length(qint64 length_ms);
    void set_can_step(bool can);
    // The position jumped: the clients that follow it are told.
    void notify_jump(qint64 position_ms);

private:
    friend class MprisPlayerAdaptor;
    // From the adaptor: relative and absolute moves in microseconds.
    void _seek_by(qint64 offset_us);
    void _set_position(const QString& track_id, qint64 position_us);
    void _request_rate(double rate);
    void _request_volume(double volume);
    void _player_changed(const QVariantMap& properties);

    QDBusConnection _bus;
    QString _service_name;
    MprisPlayerAdaptor* _player = nullptr;
    std::function<qint64()> _position;
    PlaybackState _state = PlaybackState::Stopped;
    double _rate = 1.0;
    double _volume = 1.0;
    bool _muted = false;
    std::optional<MprisTrack> _track;
    quint64 _track_number = 0;
    bool _can_step = false;
};

} // namespace orvalis
