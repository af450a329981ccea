#pragma once

#include <QIcon>
#include <QPixmap>

namespace orvalis {

// The painted application icon, at every size the program and its installed files use.
QIcon _build_app_icon();
// One size of it, as painted; the icon files installed beside the program come from here.
QPixmap _render_app_icon(int size);

} // namespace orvalis
