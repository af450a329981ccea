#pragma once

#include "base/platform.h"

class QDialog;
class QWidget;

namespace orvalis {

class AppActions;

// The help dialogs, built but not shown, so that they can be looked at before they open;
// named "about_dialog", "device_help_dialog" and "keyboard_help_dialog".
QDialog* make_about_dialog(QWidget* parent);
QDialog* make_device_help_dialog(QWidget* parent, Platform platform);
// Every key of the main window: the menus' commands with all their keys, named as the menus
// name them, then the keys that move in the window.
QDialog* make_keyboard_help_dialog(QWidget* parent, const AppActions& actions);

} // namespace orvalis
