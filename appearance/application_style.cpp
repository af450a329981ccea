#include "appearance/application_style.h"

#include "appearance/deferred_icon_engine.h"

#include <QGuiApplication>
#include <QPointer>
#include <QStyleOption>

namespace orvalis {

ApplicationStyle::ApplicationStyle() = default;

QIcon ApplicationStyle::standardIcon(StandardPixmap standard_icon, const QStyleOption* option,
                                     const QWidget* widget) const {
    if (standard_icon != SP_ToolBarHorizontalExtensionButton &&
        standard_icon != SP_ToolBarVerticalExtensionButton)
        return QProxyStyle::standardIcon(standard_icon, option, widget);
    // The platform style draws these arrows from the layout direction alone, not from the
    // widget, which may be gone when a copy of the icon is first drawn: the direction is
    // all that is kept of the option.
    QPointer<QStyle> base(baseStyle());
    const Qt::LayoutDirection direction =
        option ? option->direction : QGuiApplication::layoutDirection();
    return QIcon(new DeferredIconEngine([base, standard_icon, direction] {
        if (!base)
            return QIcon();
        QStyleOption kept;
        kept.direction = direction;
        return base->standardIcon(standard_icon, &kept);
    }));
}

int ApplicationStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                                QStyleHintReturn* return_data) const {
    if (hint == SH_UnderlineShortcut)
        return QGuiApplication::keyboardModifiers().testFlag(Qt::AltModifier) ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, return_data);
}

} // namespace orvalis
