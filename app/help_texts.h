#pragma once

#include "base/platform.h"

#include <QKeySequence>
#include <QList>
#include <QString>

namespace orvalis {

// The Aide menu entry, the title and the text of the pedal access help.
QString device_help_menu_text(Platform platform);
QString device_help_title(Platform platform);
QString device_help_text(Platform platform);

// Row 10 of the About dialog: how to get HID support when it is missing.
QString hid_install_hint(Platform platform);

// A key of the main window that no menu entry names, and what it does there.
struct WindowKeyHelp {
    QKeySequence keys;
    QString what;
};
// Those keys, in the order the keyboard help lists them.
QList<WindowKeyHelp> window_key_help();

} // namespace orvalis
