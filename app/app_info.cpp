/*
 * Defines the application's identity strings; both macros must expand to string literals, which
 * QStringLiteral requires at compile time.
 */
#include "app/app_info.h"

namespace orvalis {

const QString APP_NAME = QStringLiteral("Orvalis");
const QString APP_VERSION = QStringLiteral(ORVALIS_VERSION);
const QString APP_AUTHOR = QStringLiteral("Brenwick");
const QString APP_YEAR = QStringLiteral("Mars 2026");
const QString APP_URL = QStringLiteral(ORVALIS_APP_URL);

} // namespace orvalis
