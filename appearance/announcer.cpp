#include "appearance/announcer.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace orvalis {

namespace {

QAccessibleInterface* announcer_interface(const QString& class_name, QObject* object) {
    if (class_name != QLatin1String("orvalis::Announcer") || !object->isWidgetType())
        return nullptr;
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
}

// The words of a text that begins with a glyph and its two spaces.
QString words_of(const QString& text) {
    const qsizetype gap = text.indexOf(QStringLiteral("  "));
    if (gap <= 0)
        return text;
    for (qsizetype i = 0; i < gap; ++i) {
        if (text.at(i).isLetterOrNumber())
            return text;
    }
    return text.mid(gap).trimmed();
}

} // namespace

Announcer::Announcer(QWidget* parent) : QWidget(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(&announcer_interface);
        return true;
    }();
    Q_UNUSED(installed);
    setObjectName(QStringLiteral("announcer"));
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(0, 0);
}

void Announcer::announce(const QString& text, Kind kind) {
    const QString words = words_of(text);
    if (words.isEmpty())
        return;
    // A name change alone is spoken only where the focus is; a notification that shows is
    // spoken wherever it is.
    setAccessibleName(words);
    QAccessibleEvent shown(this, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (kind == Kind::Alert) {
        QAccessibleEvent alert(this, QAccessible::Alert);
        QAccessible::updateAccessibility(&alert);
    }
}

} // namespace orvalis
