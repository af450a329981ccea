#pragma once

#include "base/platform.h"

class QDialog;
class QWidget;

namespace orvalis {

// The two help dialogs, built but not shown, so that they can be looked at before they
// open; named "about_dialog" and "device_help_dialog".
QDialog* make_about_dialog(QWidget* parent);
QDialog* make_device_help_dialog(QWidget* parent, Platform platform);

} // namespace orvalis
