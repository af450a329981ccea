#pragma once

#include <QString>

namespace orvalis {

// A tooltip that shows `text` as it is: the toolkit renders a tooltip that looks like
// markup ("<b>…") as markup, so such a text is given escaped.
QString plain_tooltip(const QString& text);

} // namespace orvalis
