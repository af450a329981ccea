#pragma once

#include "base/remote_command.h"

#include <QDBusAbstractAdaptor>
#include <QStringList>

namespace orvalis {

class RemoteService;

// One method per command, so that a desktop's own shortcut settings can call them with
// dbus-send as well as the command line does.
class RemoteAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "io.github.brenwick.orvalis.Remote")

public:
    explicit RemoteAdaptor(RemoteService* service);

public slots:
    void PlayPause();
    void Play();
    void Pause();
    void Back();
    void Forward();
    void BackStep();
    void TimeStamp();
    void FinishNext();
    void Activate();
    // A folder or files to open, as given to a second start of the program.
    void Open(const QStringList& paths);

private:
    void _send(RemoteCommand command);

    RemoteService* _service;
};

} // namespace orvalis
