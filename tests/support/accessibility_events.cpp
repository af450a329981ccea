#include "support/accessibility_events.h"

#include <QAccessibleBridge>
#include <QAccessibleBridgePlugin>
#include <QStringList>
#include <QtPlugin>

namespace orvalis::test {

namespace {

QList<AccessibleEvent>& kept() {
    static QList<AccessibleEvent> events;
    return events;
}

// Offscreen, Qt has no platform accessibility of its own: every event goes to the bridges.
class RecordingBridge : public QAccessibleBridge {
public:
    void setRootObject(QAccessibleInterface* /*object*/) override {}
    void notifyAccessibilityUpdate(QAccessibleEvent* event) override {
        QAccessibleInterface* about = event->accessibleInterface();
        AccessibleEvent kept_event;
        kept_event.type = event->type();
        kept_event.object = event->object();
        if (about != nullptr) {
            kept_event.role = about->role();
            kept_event.name = about->text(QAccessible::Name);
        }
        kept().append(kept_event);
    }
};

} // namespace

void AccessibilityEvents::start() {
    kept().clear();
}

QList<AccessibleEvent> AccessibilityEvents::events() {
    return kept();
}

QStringList AccessibilityEvents::names(QAccessible::Event type, QAccessible::Role role) {
    QStringList names;
    for (const AccessibleEvent& event : kept()) {
        if (event.type == type && event.role == role)
            names << event.name;
    }
    return names;
}

} // namespace orvalis::test

class OrvalisTestBridgePlugin : public QAccessibleBridgePlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "org.qt-project.Qt.QAccessibleBridgeFactoryInterface" FILE
                          "accessibility_bridge.json")

public:
    // Qt keeps the bridges a plugin makes until the process ends and never deletes them:
    // one that lives as long.
    QAccessibleBridge* create(const QString& /*key*/) override {
        static orvalis::test::RecordingBridge bridge;
        return &bridge;
    }
};

Q_IMPORT_PLUGIN(OrvalisTestBridgePlugin)

#include "accessibility_events.moc"
