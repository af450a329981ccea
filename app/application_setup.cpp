#include "app/application_setup.h"

#include "app/app_info.h"
#include "app/translations.h"
#include "appearance/app_icon.h"
#include "appearance/application_style.h"
#include "appearance/keyboard_focus_mark.h"
#include "appearance/palette.h"
#include "playback/core/ffmpeg_input.h"
#include "settings/app_settings.h"

#include <QApplication>

#include <csignal>

namespace orvalis {

void setup_application(QApplication& app) {
    // Before the palette and the style sheet, which both build on the application's style.
    QApplication::setStyle(new ApplicationStyle);
    // Before any dictation is read: FFmpeg's warnings about damaged files stay off the
    // terminal.
    FfmpegInput::quiet_logging();
#ifdef SIGXFSZ
    // Past a file-size limit a write then fails as on a full disk, and the save says so,
    // instead of the signal ending the program with the work unsaved.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    QApplication::setApplicationName(APP_NAME);
    QApplication::setApplicationVersion(APP_VERSION);
    QApplication::setOrganizationName(APP_AUTHOR);
    // Lets docks match the window to the installed launcher.
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.brenwick.orvalis"));
    install_french_translations(app);

    // The theme is in force before the window exists, so it is never shown in the wrong one.
    const AppSettings theme_settings;
    set_theme(theme_settings.value(setting::THEME));
    app.setStyleSheet(APPLICATION_STYLESHEET);
    // Every theme rings what the keyboard focused.
    app.installEventFilter(new KeyboardFocusMark(&app));
    QApplication::setWindowIcon(_build_app_icon());
}

} // namespace orvalis
