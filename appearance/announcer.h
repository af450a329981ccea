#pragma once

#include <QString>
#include <QWidget>

namespace orvalis {

// Tells assistive technologies a short text at once, wherever the focus is: a notification
// that shows (what Orca speaks as it comes), its text as its name. It paints nothing and
// takes no room: a child laid out by no layout, of no size. An alert, a failure or the end
// of the work, is also sent as an alert event.
class Announcer : public QWidget {
    Q_OBJECT

public:
    enum class Kind { Notice, Alert };

    explicit Announcer(QWidget* parent);

    // A glyph that begins the text ("✅  Liste sauvegardée.") is not said.
    void announce(const QString& text, Kind kind = Kind::Notice);
    // What was told last, as it was said.
    QString spoken() const { return accessibleName(); }
};

} // namespace orvalis
