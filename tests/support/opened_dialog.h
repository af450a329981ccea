#pragma once

#include <QApplication>
#include <QString>
#include <QWidget>

namespace orvalis::test {

// The dialog of type T and that object name that the code under test has opened without
// blocking (open() or show()), among the top-level widgets; null when none is shown.
template <typename T> T* opened_dialog(const QString& name) {
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        auto* dialog = qobject_cast<T*>(window);
        if (dialog != nullptr && dialog->objectName() == name && dialog->isVisible())
            return dialog;
    }
    return nullptr;
}

} // namespace orvalis::test
