// Placeholder until the settings dialog is built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_open_settings() {}
} // namespace orvalis
