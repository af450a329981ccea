#include "support/scripted_prompter.h"

namespace orvalis::test {

QStringList ScriptedPrompter::texts() const {
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    return texts;
}

void ScriptedPrompter::choose_folder(QWidget*, const QString& title,
                                     std::function<void(const QString& folder)> chosen) {
    choosers.push_back({title, QString()});
    if (chosen)
        chosen(folder);
}

void ScriptedPrompter::choose_files(QWidget*, const QString& title, const QString& filter,
                                    std::function<void(const QStringList& files)> chosen) {
    choosers.push_back({title, filter});
    if (chosen)
        chosen(files);
}

void ScriptedPrompter::tell(QWidget*, QMessageBox::Icon icon, const QString& title,
                            const QString& text, Closed closed) {
    boxes.push_back({title, text, icon, {}});
    if (on_box)
        on_box(boxes.back());
    if (closed)
        closed();
}

void ScriptedPrompter::ask(QWidget*, const Question& question, Answered answered) {
    Box box{question.title, question.text, question.icon, {}};
    int chosen = question.escape_button;
    for (int i = 0; i < question.buttons.size(); ++i) {
        box.buttons << question.buttons[i].text;
        if (!answer.isEmpty() && question.buttons[i].text == answer)
            chosen = i;
    }
    boxes.push_back(box);
    if (on_box)
        on_box(boxes.back());
    if (answered)
        answered(chosen);
}

} // namespace orvalis::test
