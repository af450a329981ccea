/*
 * Describes the player interface to QtDBus, which builds the D-Bus side from the meta-object: the
 * Q_PROPERTY names, public slots and signals are the names clients use, so renaming one changes
 * the protocol. Getters read from the service, while setters and slots pass requests to it. The
 * properties have no NOTIFY signals; changes are announced by MprisService itself.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>
#include <QVariantMap>

namespace orvalis {

class MprisService;

// org.mpris.MediaPlayer2.Player: playback commands and state. Positions and lengths are
// in microseconds, as the protocol has them.
class MprisPlayerAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playback_status)
    Q_PROPERTY(double Rate READ rate WRITE set_rate)
    Q_PROPERTY(double MinimumRate READ minimum_rate)
    Q_PROPERTY(double MaximumRate READ maximum_rate)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ volume WRITE set_volume)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ can_go_next)
    Q_PROPERTY(bool CanGoPrevious READ can_go_previous)
    Q_PROPERTY(bool CanPlay READ can_play)
    Q_PROPERTY(bool CanPause READ can_pause)
    Q_PROPERTY(bool CanSeek READ can_seek)
    Q_PROPERTY(bool CanControl READ can_control)

public:
    explicit MprisPlayerAdaptor(MprisService* service);

    QString playback_status() const;
    double rate() const;
    void set_rate(double rate);
    double minimum_rate() const;
    double maximum_rate() const;
    QVariantMap metadata() const;
    double volume() const;
    void set_volume(double volume);
    qlonglong position() const;
    bool can_go_next() const;
    bool can_go_previous() const;
    bool can_play() const;
    bool can_pause() const;
    bool can_seek() const;
    // Constant, since the protocol expects it not to change; the other Can properties tell what is
    // possible at the moment.
    bool can_control() const { return true; }

public slots:
    void Next();
    void Previous();
    void Pause();
    void PlayPause();
    void Stop();
    void Play();
    void Seek(qlonglong Offset);
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position);
    void OpenUri(const QString& Uri);

signals:
    // Emitted by MprisService::notify_jump, in microseconds, and relayed to the bus by QtDBus.
    void Seeked(qlonglong Position);

private:
    MprisService* _service;
};

} // namespace orvalis
