#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>

#include <functional>

namespace orvalis::test {

// Runs `action` once on the first modal dialog of type T that opens, so that a test can
// drive a dialog that its code under test runs with exec().
template <typename T> void when_modal(std::function<void(T*)> action) {
    auto* timer = new QTimer();
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
            timer->stop();
            timer->deleteLater();
            action(dialog);
        }
    });
    timer->start();
}

} // namespace orvalis::test
