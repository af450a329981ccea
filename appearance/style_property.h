#pragma once

#include <QVariant>

class QWidget;

namespace orvalis {

// Sets a dynamic property that the application's style sheet selects on (a pedal label's
// state, say) and polishes the widget again so its look follows; nothing when it holds
// that value already. One not yet polished is left to its first polish.
void set_style_property(QWidget* widget, const char* name, const QVariant& value);

} // namespace orvalis
