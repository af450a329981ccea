#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace orvalis {

// How the program asks the typist: which folder or files, and the message boxes. Every
// answer comes back through a callback, never by waiting in a nested event loop: the window
// shows non-blocking dialogs, the tests answer from a script. Every text is shown as plain
// text: names come from files, lists and colleagues.
class Prompter {
public:
    enum class Icon { Information, Warning, Critical, Question };
    // What a button does, for where the toolkit places it.
    enum class Role { Accept, Reject, Destructive };
    struct Button {
        QString text;
        Role role = Role::Accept;
    };
    // A question with buttons of its own; the answer is the index of the button chosen.
    struct Question {
        Icon icon = Icon::Question;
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
    virtual void choose_folder(const QString& title,
                               std::function<void(const QString& folder)> chosen) = 0;
    // Files to add, `filter` as the toolkit's file dialogs take it ("Name (*.a *.b);;Tous
    // (*)"); `chosen` runs once the typist has answered, with no files when they cancelled.
    virtual void choose_files(const QString& title, const QString& filter,
                              std::function<void(const QStringList& files)> chosen) = 0;
    // A box with an OK button; `closed`, when given, runs once it is dismissed.
    virtual void tell(Icon icon, const QString& title, const QString& text, Closed closed = {}) = 0;
    // A box with the question's buttons; `answered` gets the index of the one chosen
    // (the escape button's when the box is closed otherwise).
    virtual void ask(const Question& question, Answered answered) = 0;

    // A question whose buttons are named in order, `escape` the one that rejects (also
    // when the box is closed otherwise), the default button `escape` unless given.
    static Question question(Icon icon, const QString& title, const QString& text,
                             const QStringList& buttons, int escape, int default_button = -1);
};

} // namespace orvalis
