#include "appearance/application_style.h"

#include "appearance/deferred_icon_engine.h"

#include <QPointer>

namespace orvalis {

ApplicationStyle::ApplicationStyle() = default;

QIcon ApplicationStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (option || (standard_icon != SP_ToolBarHorizontalExtensionButton &&
                   standard_icon != SP_ToolBarVerticalExtensionButton))
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    // The platform style draws these arrows from the layout direction alone, not from the
    // widget, which may be gone when a copy of the icon is first drawn.
    QPointer<QStyle> base(baseStyle());
    return QIcon(new DeferredIconEngine(
        [base, standard_icon] { return base ? base->standardIcon(standard_icon) : QIcon(); }));
}

} // namespace orvalis
