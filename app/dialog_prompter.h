#pragma once

#include "base/prompter.h"

#include <QPointer>

class QWidget;

namespace orvalis {

// The window's prompter: the toolkit's file dialogs and message boxes over `parent`, opened
// without blocking (`open()`, deleted on close); the callback runs once the typist has
// answered, while the event loop goes on.
class DialogPrompter : public Prompter {
public:
    explicit DialogPrompter(QWidget* parent) : _parent(parent) {}

    void choose_folder(const QString& title,
                       std::function<void(const QString& folder)> chosen) override;
    void choose_files(const QString& title, const QString& filter,
                      std::function<void(const QStringList& files)> chosen) override;
    void tell(Icon icon, const QString& title, const QString& text, Closed closed = {}) override;
    void ask(const Question& question, Answered answered) override;

private:
    QPointer<QWidget> _parent;
};

} // namespace orvalis
