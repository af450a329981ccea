#include "appearance/keyboard_focus_mark.h"

#include "appearance/style_property.h"

#include <QFocusEvent>
#include <QWidget>

namespace orvalis {

namespace {

constexpr char PROPERTY[] = "keyboard_focus";

void unmark(QWidget* widget) {
    // Only a marked widget is polished again: a click costs nothing.
    if (widget->property(PROPERTY).toBool())
        set_style_property(widget, PROPERTY, QVariant());
}

} // namespace

KeyboardFocusMark::KeyboardFocusMark(QObject* parent) : QObject(parent) {}

bool KeyboardFocusMark::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    // A window that holds the focus itself (a dialog opened by its shortcut) is no control.
    if (!widget || widget->isWindow())
        return false;
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
    // A window, a popup or the menu bar taking the focus for a while leaves the mark where
    // it was: the focus comes back to it the way it went.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason ||
        reason == Qt::MenuBarFocusReason)
        return false;
    const bool by_keyboard = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
                             reason == Qt::ShortcutFocusReason;
    if (event->type() == QEvent::FocusIn && by_keyboard)
        set_style_property(widget, PROPERTY, true);
    else
        unmark(widget);
    return false;
}

} // namespace orvalis
