#pragma once

class QCoreApplication;

namespace orvalis {

// Qt's own dialogs and buttons (file choosers, message boxes, OK/Cancel) speak French,
// like the rest of the interface, whatever the system's language.
void install_french_translations(QCoreApplication& app);

} // namespace orvalis
