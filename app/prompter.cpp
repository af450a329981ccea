/*
 * Each picker or box is a dialog created on the heap, connected to its callback and only then
 * opened, so the call returns at once and the answer arrives later through `finished`. That signal
 * fires for accepted and cancelled dialogs alike, so one handler turns both outcomes into a single
 * callback value.
 */
#include "app/prompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QPushButton>

namespace orvalis {

namespace {

// The event loop goes on while a box is open (timers, the list thread's results); only
// the window waits for the answer.
void open_window_modal(QDialog* dialog) {
    // The methods below hand out no pointer to the dialog, so it has to delete itself.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

QFileDialog* file_dialog(QWidget* parent, const QString& title) {
    auto* dialog = new QFileDialog(parent, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    return dialog;
}

} // namespace

Prompter::~Prompter() = default;

void Prompter::choose_folder(QWidget* parent, const QString& title,
                             std::function<void(const QString& folder)> chosen) {
    QFileDialog* dialog = file_dialog(parent, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    // The dialog is both sender and context, so the connection and the callback it holds go away
    // with it.
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, chosen = std::move(chosen)](int result) {
                         // `value(0)` gives an empty text on an empty list, where indexing would
                         // not be allowed.
                         const QStringList picked = dialog->selectedFiles();
                         if (chosen)
                             chosen(result == QDialog::Accepted ? picked.value(0) : QString());
                     });
    open_window_modal(dialog);
}

void Prompter::choose_files(QWidget* parent, const QString& title, const QString& filter,
                            std::function<void(const QStringList& files)> chosen) {
    QFileDialog* dialog = file_dialog(parent, title);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setNameFilter(filter);
    QObject::connect(
        dialog, &QDialog::finished, dialog, [dialog, chosen = std::move(chosen)](int result) {
            if (chosen)
                chosen(result == QDialog::Accepted ? dialog->selectedFiles() : QStringList());
        });
    open_window_modal(dialog);
}

void Prompter::tell(QWidget* parent, QMessageBox::Icon icon, const QString& title,
                    const QString& text, Closed closed) {
    auto* box = new QMessageBox(icon, title, text, QMessageBox::Ok, parent);
    box->setTextFormat(Qt::PlainText);
    if (closed)
        QObject::connect(box, &QDialog::finished, box, [closed = std::move(closed)] { closed(); });
    open_window_modal(box);
}

void Prompter::ask(QWidget* parent, const Question& question, Answered answered) {
    auto* box = new QMessageBox(question.icon, question.title, question.text, QMessageBox::NoButton,
                                parent);
    box->setTextFormat(Qt::PlainText);
    QList<QAbstractButton*> buttons;
    // Buttons are collected in the question's order, whatever order the platform shows them in, so
    // a position here is the index `answered` expects.
    for (const Button& button : question.buttons)
        buttons << box->addButton(button.text, button.role);
    // An index out of range, such as the default 0 with no buttons or -1, leaves the choice to
    // QMessageBox.
    if (question.default_button >= 0 && question.default_button < buttons.size())
        box->setDefaultButton(static_cast<QPushButton*>(buttons[question.default_button]));
    if (question.escape_button >= 0 && question.escape_button < buttons.size())
        box->setEscapeButton(buttons[question.escape_button]);
    QObject::connect(
        box, &QDialog::finished, box,
        [box, buttons, escape = question.escape_button, answered = std::move(answered)] {
            // With no clicked button `indexOf` gives -1, and the escape index is passed instead.
            const int chosen = static_cast<int>(buttons.indexOf(box->clickedButton()));
            if (answered)
                answered(chosen >= 0 ? chosen : escape);
        });
    open_window_modal(box);
}

} // namespace orvalis
