#include "appearance/style_property.h"

#include <QStyle>
#include <QWidget>

namespace orvalis {

void set_style_property(QWidget* widget, const char* name, const QVariant& value) {
    if (widget->property(name) == value)
        return;
    widget->setProperty(name, value);
    // One not yet polished takes the property at its first polish, when it is first shown.
    if (!widget->testAttribute(Qt::WA_WState_Polished))
        return;
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

} // namespace orvalis
