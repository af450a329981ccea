#include "app/app_info.h"
#include "app/window_start.h"
#include "remote/core/remote_arguments.h"
#include "remote/core/remote_client.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <cstdio>

int main(int argc, char** argv) {
    using namespace orvalis;
    // The program's own options go; the toolkit's stay for it.
    const RemoteArguments options = RemoteArguments::take(argc, argv);
    if (!options.error.isEmpty()) {
        std::fprintf(stderr, "%s\n", options.error.toLocal8Bit().constData());
        return 2;
    }
    if (options.help) {
        std::fputs(RemoteArguments::usage().toLocal8Bit().constData(), stdout);
        return 0;
    }
    if (options.version) {
        std::printf("%s %s\n", APP_NAME.toLocal8Bit().constData(),
                    APP_VERSION.toLocal8Bit().constData());
        return 0;
    }
    if (options.command) {
        // A remote needs no window, nor a display.
        QCoreApplication remote(argc, argv);
        // A connection of its own, closed before the application goes, so that nothing
        // the bus still sends arrives in a half torn-down program.
        const QString name = QStringLiteral("orvalis-remote");
        bool sent = false;
        {
            RemoteClient client(QDBusConnection::connectToBus(QDBusConnection::SessionBus, name));
            sent = client.send(*options.command);
        }
        QDBusConnection::disconnectFromBus(name);
        if (sent)
            return 0;
        std::fprintf(stderr, "%s\n",
                     RemoteClient::no_window_message(*options.command).toLocal8Bit().constData());
        return 1;
    }

    return run_main_window(argc, argv, options.new_window, options.paths);
}
