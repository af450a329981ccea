#pragma once

#include <QStringList>

#include <functional>

class QMainWindow;

namespace orvalis {

// What a plain start does: makes the application and sets it up, claims the window's bus
// name (unless `new_window`), or brings the window that holds it forward and ends; then
// shows the main window and runs until it closes. `argc` and `argv` are main's, the
// program's own options taken out. `paths` are the folder or files to open, absolute: a
// second start hands them to the window that runs. `before_show` sees the window just before it is
// shown (the start-up benchmark marks it there), so that the benchmark measures exactly what the
// program does. Returns the exit code.
int run_main_window(int& argc, char** argv, bool new_window, const QStringList& paths = {},
                    const std::function<void(QMainWindow&)>& before_show = {});

} // namespace orvalis
