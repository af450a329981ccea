#pragma once

#include <QObject>

class QAction;
class QWidget;

namespace orvalis {

// The window's one rule for Space: it plays and pauses wherever the focus is in `window`,
// but in a field that takes text (a line edit, a spin box's text, a key-sequence field),
// which keeps its spaces. A widget that would take Space for itself (a button, a list)
// does not: the window's shortcut of `play_pause` gets it.
class WindowKeys : public QObject {
    Q_OBJECT

public:
    WindowKeys(QWidget* window, QAction* play_pause);
    ~WindowKeys() override;

    // Whether the focus in `widget` types text, so that Space stays a space there.
    static bool takes_text(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* _window;
    QAction* _play_pause;
};

} // namespace orvalis
