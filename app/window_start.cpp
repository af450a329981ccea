#include "app/window_start.h"

#include "app/application_setup.h"
#include "app/fontconfig_preload.h"
#include "app/main_window.h"
#include "pedal/hid_device.h"
#include "remote/remote_client.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <thread>

namespace orvalis {

int run_main_window(int& argc, char** argv, bool new_window,
                    const std::function<void(QMainWindow&)>& before_show) {
    // Decided once, before anything else exists; the pedal code reads it from then on.
    decide_hid_available();
    const FontconfigPreload fonts;
    QApplication app(argc, argv);
    // The session bus is reached on a thread of its own while the application is set up:
    // connecting takes several round trips to the bus daemon, which the set-up need not
    // wait for. Setting up shows nothing, so a second start may do it before it stands down.
    std::thread connecting([] { QDBusConnection::sessionBus(); });
    setup_application(app);
    connecting.join();
    if (!new_window) {
        // One window per user: a second start brings the first forward, which may still be
        // building its window when two starts come at once.
        RemoteClient client(QDBusConnection::sessionBus());
        if (!client.claim()) {
            QElapsedTimer waited;
            waited.start();
            while (waited.elapsed() < RemoteClient::CALL_TIMEOUT_MS) {
                if (client.activate())
                    return 0;
                QThread::msleep(250);
            }
            // A window that holds the name but never answers (stuck) is told, not hidden.
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("Une fenêtre d'Orvalis est déjà ouverte mais ne répond "
                                        "pas. « orvalis --new-window » en ouvre une autre.")
                             .toLocal8Bit()
                             .constData());
            return 1;
        }
    }

    MainWindow window;
    if (before_show)
        before_show(window);
    window.show();
    return QApplication::exec();
}

} // namespace orvalis
