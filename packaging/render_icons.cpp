// Writes the application icon as the PNG files installed for the desktop, painted by the
// same code as the window icon, so the launcher and the window show one picture.
//   orvalis_render_icons OUTPUT_DIR
// gives OUTPUT_DIR/<N>x<N>/apps/orvalis.png for every installed size.
#include "appearance/app_icon.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT_DIR\n", argv[0]);
        return 2;
    }
    const QString out_dir = QString::fromLocal8Bit(argv[1]);
    // Runs during the build, where there may be no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int qt_argc = 1;
    QGuiApplication app(qt_argc, argv);

    for (int size : {16, 32, 48, 64, 128, 256}) {
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(out_dir).arg(size);
        const QString file = dir + QStringLiteral("/orvalis.png");
        if (!QDir().mkpath(dir) || !orvalis::_render_app_icon(size).save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
