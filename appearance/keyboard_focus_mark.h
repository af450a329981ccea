#pragma once

#include <QObject>

namespace orvalis {

// Marks the widget that the keyboard focused (Tab, Shift+Tab, a mnemonic) with the
// `keyboard_focus` property, which the application's style sheet rings; a click or the
// program moving the focus takes the mark away, so what the mouse focuses looks as before.
// Watches every widget of the application it filters.
class KeyboardFocusMark : public QObject {
    Q_OBJECT

public:
    explicit KeyboardFocusMark(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace orvalis
