#pragma once

#include <functional>

class QApplication;
class QMainWindow;

namespace orvalis {

// What a plain start does once the application exists: claims the window's bus name
// (unless `new_window`), or brings the window that holds it forward and ends; then sets
// the application up, shows the main window and runs until it closes. `before_show` sees
// the window just before it is shown (the start-up benchmark marks it there), so that the
// benchmark measures exactly what the program does. Returns the exit code.
int run_main_window(QApplication& app, bool new_window,
                    const std::function<void(QMainWindow&)>& before_show = {});

} // namespace orvalis
