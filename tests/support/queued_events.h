#pragma once

// Proves that something does not happen without waiting a fixed time: whatever was posted
// to this thread's event queue before the call (a queued signal, a deferred call) has been
// delivered when it returns true.
#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace orvalis::test {

inline bool deliver_queued_events(int timeout_ms = 5000) {
    auto delivered = std::make_shared<bool>(false);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [delivered] { *delivered = true; }, Qt::QueuedConnection);
    return QTest::qWaitFor([&delivered] { return *delivered; }, timeout_ms);
}

} // namespace orvalis::test
