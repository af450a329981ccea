#pragma once

#include <QAccessible>
#include <QList>
#include <QString>

class QObject;

namespace orvalis::test {

// What assistive technologies were told, as a bridge of the platform hears it: no AT-SPI
// bus is needed. Linked into the tests that read it alone, which import its plugin.
struct AccessibleEvent {
    QAccessible::Event type = QAccessible::InvalidEvent;
    QObject* object = nullptr;
    QAccessible::Role role = QAccessible::NoRole;
    // The name of what the event is about when it was sent.
    QString name;
};

class AccessibilityEvents {
public:
    // Events from now on are kept.
    static void start();
    static QList<AccessibleEvent> events();
    // The names of the events of that type about objects of that role, in order.
    static QStringList names(QAccessible::Event type, QAccessible::Role role);
};

} // namespace orvalis::test
