// Placeholder until theme switching is built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_apply_theme() {}
} // namespace orvalis
