#pragma once

#include "base/prompter.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvalis::test {

// The questions answered by the test, at once and without any dialog: boxes are noted, a
// question gets the button named by `answer` (else its escape button), and the file
// choosers give what the test chose (nothing: cancelled). Give it to the window
// (`MainWindow window(&prompter)`) or the workflow; it must outlive them. With `hold` set, a
// question is kept unanswered until the test answers it with `answer_held`, as a typist
// takes time to read a box.
class ScriptedPrompter : public Prompter {
public:
    struct Box {
        QString title;
        QString text;
        Icon icon;
        QStringList buttons;
    };
    struct Chooser {
        QString title;
        QString filter;
    };
    QList<Box> boxes;
    QList<Chooser> choosers;
    // The button a question is answered with, by its text; a question without such a
    // button gets its escape button.
    QString answer;
    // Runs as each box is noted, before it is answered: a test can change the world there,
    // as time passes while a typist reads a box.
    std::function<void(const Box& box)> on_box;
    // What the next folder and file choosers answer; empty cancels.
    QString folder;
    QStringList files;
    // Questions wait for answer_held() instead of being answered at once.
    bool hold = false;

    QStringList texts() const;
    // Answers the questions held so far, in order, with the button of that text (else the
    // escape button); false when none was held.
    bool answer_held(const QString& button);

    void choose_folder(const QString& title,
                       std::function<void(const QString& folder)> chosen) override;
    void choose_files(const QString& title, const QString& filter,
                      std::function<void(const QStringList& files)> chosen) override;
    void tell(Icon icon, const QString& title, const QString& text, Closed closed = {}) override;
    void ask(const Question& question, Answered answered) override;

private:
    struct Held {
        Question question;
        Answered answered;
    };
    QList<Held> _held;
};

} // namespace orvalis::test
