#pragma once

#include "app/prompter.h"

#include <QList>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvalis::test {

// The window's questions answered by the test, at once and without any dialog: boxes are
// noted, a question gets the button named by `answer` (else its escape button), and the
// file choosers give what the test chose (nothing: cancelled). Give it to the window
// (`MainWindow window(&prompter)`); it must outlive the window.
class ScriptedPrompter : public Prompter {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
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

    QStringList texts() const;

    void choose_folder(QWidget* parent, const QString& title,
                       std::function<void(const QString& folder)> chosen) override;
    void choose_files(QWidget* parent, const QString& title, const QString& filter,
                      std::function<void(const QStringList& files)> chosen) override;
    void tell(QWidget* parent, QMessageBox::Icon icon, const QString& title, const QString& text,
              Closed closed = {}) override;
    void ask(QWidget* parent, const Question& question, Answered answered) override;
};

} // namespace orvalis::test
