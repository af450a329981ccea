// Placeholder until the pedal start-up is built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_start_pedal() {}
void MainWindow::_restart_pedal() {}
void MainWindow::_detect_devices() {}
void MainWindow::_on_pedal_status(const QString&) {}
} // namespace orvalis
