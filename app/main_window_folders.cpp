// Placeholder until folder loading is built.
#include "app/main_window.h"
namespace orvalis {
void MainWindow::_open_folder_dialog() {}
void MainWindow::_load_folder(const QString&) {}
void MainWindow::_load_db() {}
void MainWindow::_add_files_dialog() {}
void MainWindow::_save_db() {}
void MainWindow::_refresh_recent_menu() {}
void MainWindow::_clear_recent() {}
} // namespace orvalis
