/*
 * Turns each request into a heap-allocated dialog over _parent, connects the caller's callback to
 * the dialog's finished signal, and opens it window-modal. The connection is made before the
 * opening, and the request returns without an answer. Since finished follows acceptance and
 * dismissal alike, a cancelled request still calls back: with an empty path, an empty list or the
 * question's escape index. A callback that was left empty is tested for and skipped.
 */
#include "app/dialog_prompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace orvalis {

namespace {

// The event loop goes on while a box is open (timers, the list thread's results); only
// the window waits for the answer.
void open_window_modal(QDialog* dialog) {
    // Nobody keeps a pointer to the dialog, so it has to free itself. The deletion is deferred,
    // which lets the finished handlers still read the selection or the clicked button.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QFileDialog* file_dialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

QMessageBox::Icon box_icon(Prompter::Icon icon) {
    switch (icon) {
    case Prompter::Icon::Information:
        return QMessageBox::Information;
    case Prompter::Icon::Warning:
        return QMessageBox::Warning;
    case Prompter::Icon::Critical:
        return QMessageBox::Critical;
    case Prompter::Icon::Question:
        break;
    }
    // Question leaves the switch by break, so a value outside the enumerators also ends here and
    // every path returns an icon.
    return QMessageBox::Question;
}

QMessageBox::ButtonRole box_role(Prompter::Role role) {
    switch (role) {
    case Prompter::Role::Reject:
        return QMessageBox::RejectRole;
    case Prompter::Role::Destructive:
        return QMessageBox::DestructiveRole;
    case Prompter::Role::Accept:
        break;
    }
    return QMessageBox::AcceptRole;
}

} // namespace

void DialogPrompter::choose_folder(const QString& title,
                                   std::function<void(const QString& folder)> chosen) {
    QFileDialog* dialog = file_dialog(_parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, chosen = std::move(chosen)](int result) {
                         // The dialog can report a selection even when it was cancelled, so the
                         // result code decides, not the list. value(0) gives an empty string on an
                         // empty list, where indexing would be out of range.
                         const QStringList picked = dialog->selectedFiles();
                         if (chosen)
                             chosen(result == QDialog::Accepted ? picked.value(0) : QString());
                     });
    open_window_modal(dialog);
}

void DialogPrompter::choose_files(const QString& title, const QString& filter,
                                  std::function<void(const QStringList& files)> chosen) {
    QFileDialog* dialog = file_dialog(_parent, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(filter);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
            if (chosen)
                chosen(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
    open_window_modal(dialog);
}

void DialogPrompter::tell(Icon icon, const QString& title, const QString& text, Closed closed) {
    auto* box = new QMessageBox(box_icon(icon), title, text, QMessageBox::Ok, _parent);
    // Left to detect the format itself, the box could render a text holding tags, such as a file
    // name with "<b>", as rich text.
    box->setTextFormat(Qt::PlainText);
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    open_window_modal(box);
}

void DialogPrompter::ask(const Question& question, Answered answered) {
    auto* box = new QMessageBox(box_icon(question.icon), question.title, question.text,
                                QMessageBox::NoButton, _parent);
    box->setTextFormat(Qt::PlainText);
    // Kept in the question's order, because the answer is an index into question.buttons, while
    // the box arranges its buttons by role and platform.
    QList<QAbstractButton*> buttons;
    for (const Button& button : question.buttons)
        buttons << box->addButton(button.text, box_role(button.role));
    // An index outside the list, such as -1, leaves the choice to the box. The cast holds because
    // addButton() with a text and a role creates a QPushButton.
    if (question.default_button >= 0 && question.default_button < buttons.size())
        box->setDefaultButton(static_cast<QPushButton*>(buttons[question.default_button]));
    if (question.escape_button >= 0 && question.escape_button < buttons.size())
        box->setEscapeButton(buttons[question.escape_button]);
    QObject::connect(
        box, &QDialog::finished, box,
        [box, buttons, escape = question.escape_button, answered = std::move(answered)] {
            // With three buttons and the second clicked, this is 1. It is -1 when no listed button
            // was clicked, and the callback then gets the escape index exactly as the question
            // gave it. That index is captured by value, since the question may be gone by the time
            // of the answer.
            const int chosen = static_cast<int>(buttons.indexOf(box->clickedButton()));
            if (answered)
                answered(chosen >= 0 ? chosen : escape);
        });
    open_window_modal(box);
}

} // namespace orvalis
