#pragma once

class QApplication;

namespace orvalis {

// What main does to the application before the window exists: its names, the French
// translations, the saved theme, the style sheet and the icon, and a file-size limit
// reported as a failed write rather than ending the program. Shared with the start-up
// benchmark, so that it measures the program's own start.
void setup_application(QApplication& app);

} // namespace orvalis
