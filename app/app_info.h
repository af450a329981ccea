#pragma once

#include <QString>

namespace orvalis {

// Fixed when the program is built; the version and the source address come from CMake.
extern const QString APP_NAME;
extern const QString APP_VERSION;
extern const QString APP_AUTHOR;
extern const QString APP_YEAR;
extern const QString APP_URL;

} // namespace orvalis
