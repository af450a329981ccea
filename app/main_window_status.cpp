// Placeholder until the counts are built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_update_status_bar() {}
} // namespace orvalis
