#include "app/app_info.h"
#include "app/main_window.h"
#include "app/translations.h"
#include "appearance/app_icon.h"
#include "appearance/palette.h"
#include "pedal/hid_device.h"
#include "settings/app_settings.h"

#include <QApplication>

int main(int argc, char** argv) {
    using namespace orvalis;
    // Decided once, before anything else exists; the pedal Parts read it from then on.
    decide_hid_available();

    QApplication app(argc, argv);
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setOrganizationName(APP_AUTHOR);
    // Lets docks match the window to the installed launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brenwick.orvalis"));
    install_french_translations(app);

    // The theme is in force before the window exists, so it is never shown in the wrong one.
    const AppSettings theme_settings;
    set_theme(theme_settings.get("general.theme", "light"));
    app.setStyleSheet(STYLESHEET);
    QApplication::setWindowIcon(_build_app_icon());

    MainWindow window;
    window.show();
    return app.exec();
}
