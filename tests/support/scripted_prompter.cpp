/*
 * Answers prompts from preset fields instead of dialogs. Each call records what would have been
 * shown before it calls back, and a box also goes through on_box in between. Callbacks run before
 * the call returns, except that ask() with hold set stores the question and its callback for
 * answer_held().
 */
#include "support/scripted_prompter.h"

namespace orvalis::test {

namespace {

int button_of(const Prompter::Question& question, const QString& text) {
    for (int i = 0; i < question.buttons.size(); ++i) {
        // An empty text matches no button, not even one without a label, so an unset answer falls
        // through to the escape button.
        if (!text.isEmpty() && question.buttons[i].text == text)
            return i;
    }
    return question.escape_button;
}

} // namespace

QStringList ScriptedPrompter::texts() const {
    QStringList texts;
    for (const Box& box : boxes)
        texts << box.text;
    return texts;
}

bool ScriptedPrompter::answer_held(const QString& button) {
    // The list is emptied before any callback runs: a question asked and held from within a
    // callback joins the new list and waits for the next call.
    const QList<Held> held = std::exchange(_held, {});
    for (const Held& question : held) {
        if (question.answered)
            question.answered(button_of(question.question, button));
    }
    return !held.isEmpty();
}

void ScriptedPrompter::choose_folder(const QString& title,
                                     std::function<void(const QString& folder)> chosen) {
    choosers.push_back({title, QString()});
    if (chosen)
        chosen(folder);
}

void ScriptedPrompter::choose_files(const QString& title, const QString& filter,
                                    std::function<void(const QStringList& files)> chosen) {
    choosers.push_back({title, filter});
    if (chosen)
        chosen(files);
}

void ScriptedPrompter::tell(Icon icon, const QString& title, const QString& text, Closed closed) {
    boxes.push_back({title, text, icon, {}});
    if (on_box)
        on_box(boxes.back());
    if (closed)
        closed();
}

void ScriptedPrompter::ask(const Question& question, Answered answered) {
    Box box{question.title, question.text, question.icon, {}};
    for (const Button& button : question.buttons)
        box.buttons << button.text;
    boxes.push_back(box);
    if (on_box)
        on_box(boxes.back());
    if (hold) {
        _held.push_back({question, std::move(answered)});
        return;
    }
    if (answered)
        answered(button_of(question, answer));
}

} // namespace orvalis::test
