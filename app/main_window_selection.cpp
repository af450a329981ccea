// Placeholder until picking and stepping are built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_on_file_selected(const std::shared_ptr<DictationFile>&) {}
void MainWindow::_prev_file() {}
void MainWindow::_next_file() {}
} // namespace orvalis
