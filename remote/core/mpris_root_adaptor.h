/*
 * Describes the application-level interface that QtDBus exports next to the player one on the same
 * object. The capabilities are constants, so nothing here ever needs a change notice, and the two
 * slots go out through the service's signals.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QString>
#include <QStringList>

namespace orvalis {

class MprisService;

// org.mpris.MediaPlayer2: who the player is, raising and quitting it.
class MprisRootAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ can_quit)
    Q_PROPERTY(bool CanRaise READ can_raise)
    Q_PROPERTY(bool HasTrackList READ has_track_list)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktop_entry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ supported_uri_schemes)
    Q_PROPERTY(QStringList SupportedMimeTypes READ supported_mime_types)

public:
    explicit MprisRootAdaptor(MprisService* service);

    bool can_quit() const { return true; }
    bool can_raise() const { return true; }
    // False tells clients not to look for the optional TrackList interface on this object.
    bool has_track_list() const { return false; }
    QString identity() const;
    QString desktop_entry() const;
    // Dictations are picked in the window, not opened by address.
    QStringList supported_uri_schemes() const { return {}; }
    QStringList supported_mime_types() const { return {}; }

public slots:
    void Raise();
    void Quit();

private:
    // Also the QObject parent, so it outlives the adaptor's use of it.
    MprisService* _service;
};

} // namespace orvalis
