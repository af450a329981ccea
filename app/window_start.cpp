#include "app/window_start.h"

#include "app/app_info.h"
#include "app/application_setup.h"
#include "app/fontconfig_preload.h"
#include "app/main_window.h"
#include "app/termination_signals.h"
#include "pedal/core/hid_device.h"
#include "remote/core/remote_client.h"

#include <QApplication>
#include <QDBusConnection>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSessionManager>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <thread>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif
#include <utility>

namespace orvalis {

namespace {

// How long the save at a signal may take before the program ends all the same.
constexpr int SESSION_END_SAVE_MS = 5000;

// The window while it runs, for a toolkit that ends the process when the display goes
// (Qt's xcb and Wayland back ends call exit()): the work is saved on the way out.
MainWindow* g_running = nullptr;

bool started_from_terminal() {
#ifdef Q_OS_UNIX
    return ::isatty(STDIN_FILENO) != 0 || ::isatty(STDOUT_FILENO) != 0 ||
           ::isatty(STDERR_FILENO) != 0;
#else
    return false; // a program of the desktop, without a console
#endif
}

void save_on_exit() {
    MainWindow* window = std::exchange(g_running, nullptr);
    if (window == nullptr)
        return;
    TerminationSignals::end_after(SESSION_END_SAVE_MS, 1);
    QString error;
    if (!window->save_work(&error))
        std::fprintf(stderr, "%s\n",
                     QStringLiteral("Orvalis : le travail n'a pas pu être enregistré (%1).")
                         .arg(error)
                         .toLocal8Bit()
                         .constData());
}

} // namespace

int run_main_window(int& argc, char** argv, bool new_window, const QStringList& paths,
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
                if (paths.isEmpty() ? client.activate() : client.open(paths))
                    return 0;
                QThread::msleep(250);
            }
            // A window that holds the name but never answers (stuck) is told, not hidden;
            // started from the desktop's menu, nobody reads the terminal.
            const QString message =
                QStringLiteral("Une fenêtre d'Orvalis est déjà ouverte mais ne répond pas. "
                               "« orvalis --new-window » en ouvre une autre.");
            std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
            if (!started_from_terminal())
                QMessageBox::warning(nullptr, APP_NAME, message);
            return 1;
        }
    }

    // Before the window: a signal during its building is taken once the loop runs.
    const TerminationSignals terminations;
    static const bool save_registered = std::atexit(save_on_exit) == 0;
    MainWindow window;
    // From here on, as soon as the window offers its controls: a display gone during its
    // first show still leaves the work saved.
    if (save_registered)
        g_running = &window;
    bool ending = false;
    QObject::connect(&terminations, &TerminationSignals::received, &window, [&](int number) {
        if (std::exchange(ending, true))
            return;
        const int code = 128 + number;
        TerminationSignals::end_after(SESSION_END_SAVE_MS, code);
        QString error;
        if (!window.save_work(&error))
            std::fprintf(stderr, "%s\n",
                         QStringLiteral("Orvalis : le travail n'a pas pu être enregistré (%1).")
                             .arg(error)
                             .toLocal8Bit()
                             .constData());
        QApplication::exit(code);
    });
    // The session manager asks before a logout, which may still be cancelled.
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &window,
                     [&window](QSessionManager&) { window.save_work(); });
    window.open_paths(paths);
    if (before_show)
        before_show(window);
    window.show();
    const int code = QApplication::exec();
    g_running = nullptr;
    return code;
}

} // namespace orvalis
