/*
 * Filters every event of the application so that an unmodified Space reaches the window's
 * play/pause shortcut. Qt first offers the key as a ShortcutOverride, which a widget accepts to
 * keep it; the filter withholds that offer unless the focus takes text.
 */
#include "app/window_keys.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace orvalis {

WindowKeys::WindowKeys(QWidget* window, QAction* play_pause)
    : QObject(window), _window(window), _play_pause(play_pause) {
    // Ahead of the focused widget, which would otherwise claim the key before the window's
    // shortcut is looked for.
    qApp->installEventFilter(this);
}

WindowKeys::~WindowKeys() {
    qApp->removeEventFilter(this);
}

// Read-only fields and null give false, so Space plays there.
bool WindowKeys::takes_text(const QWidget* widget) {
    if (qobject_cast<const QKeySequenceEdit*>(widget))
        return true;
    if (const auto* line = qobject_cast<const QLineEdit*>(widget))
        return !line->isReadOnly();
    if (const auto* spin = qobject_cast<const QAbstractSpinBox*>(widget))
        return !spin->isReadOnly();
    // A list-only combo box gives false: Space plays instead of opening it.
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    return false;
}

bool WindowKeys::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::ShortcutOverride || !watched->isWidgetType())
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    // Shift+Space or Ctrl+Space passes through; the keypad flag alone does not count as a
    // modifier.
    if (key->key() != Qt::Key_Space || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Dialogs are windows of their own and keep their Space, as does everything while the action
    // is disabled.
    if (widget->window() != _window || !_play_pause->isEnabled())
        return false;
    // The field's own claim stands; anything else is left unclaimed, so the shortcut plays.
    const QWidget* focus = QApplication::focusWidget();
    // An unaccepted key event climbs to the parents, so `widget` may be a mere container of the
    // focused field.
    if (takes_text(focus ? focus : widget))
        return false;
    event->ignore();
    return true;
}

} // namespace orvalis
