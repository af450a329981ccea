#pragma once

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

namespace orvalis {

// How the window asks the typist: which folder or files, and the message boxes. This one
// shows the toolkit's dialogs without blocking (`open()`, deleted on close) and calls back
// once the typist has answered; tests give the window a scripted one instead, so that no
// test has to find and answer a modal dialog. Every text is shown as plain text: names come
// from files, lists and colleagues.
class Prompter {
public:
    struct Button {
        QString text;
        QMessageBox::ButtonRole role = QMessageBox::AcceptRole;
    };
    // A question with buttons of its own; the answer is the index of the button chosen.
    struct Question {
        QMessageBox::Icon icon = QMessageBox::Question;
        QString title;
        QString text;
        QList<Button> buttons;
        // The button Enter chooses, and the one a box closed without a choice answers.
        int default_button = 0;
        int escape_button = -1;
    };
    using Answered = std::function<void(int button)>;
    using Closed = std::function<void()>;

    Prompter() = default;
    virtual ~Prompter();
    Prompter(const Prompter&) = delete;
    Prompter& operator=(const Prompter&) = delete;

    // A folder to open; `chosen` runs once the typist has answered, with an empty text
    // when they cancelled.
    virtual void choose_folder(QWidget* parent, const QString& title,
                               std::function<void(const QString& folder)> chosen);
    // Files to add, `filter` as the toolkit's file dialogs take it ("Name (*.a *.b);;Tous
    // (*)"); `chosen` runs once the typist has answered, with no files when they cancelled.
    virtual void choose_files(QWidget* parent, const QString& title, const QString& filter,
                              std::function<void(const QStringList& files)> chosen);
    // A box with an OK button; `closed`, when given, runs once it is dismissed.
    virtual void tell(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                      const QString& text, Closed closed = {});
    // A box with the question's buttons; `answered` gets the index of the one chosen
    // (the escape button's when the box is closed otherwise).
    virtual void ask(QWidget* parent, const Question& question, Answered answered);
};

} // namespace orvalis
