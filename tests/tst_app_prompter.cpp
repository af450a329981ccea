// The window's own prompter: its boxes and file choosers open without blocking, show every
// text as plain text, and answer through their callbacks once closed.
#include "app/dialog_prompter.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <optional>

using namespace orvalis;

// Opens the real dialogs of DialogPrompter on a throwaway parent widget, finds them again as
// children of that parent and drives them by clicks, keys or reject(). Each test first checks that
// the callback has not run when the call returns, then closes the dialog and checks the answer at
// once, because the callback runs while the dialog closes. Optional values tell a callback that
// was not called from one that was called with an empty answer.
class TestAppPrompter : public QObject {
    Q_OBJECT

    static QMessageBox* box_of(QWidget& parent) { return parent.findChild<QMessageBox*>(); }

private slots:
    void tell_opens_a_plain_box_and_returns() {
        QWidget parent;
        parent.show();
        DialogPrompter prompter(&parent);
        bool closed = false;
        prompter.tell(Prompter::Icon::Warning, QStringLiteral("Erreur"),
                      QStringLiteral("<b>gras</b>"), [&closed] { closed = true; });
        // A QPointer turns null when the box is destroyed, which lets the last check see the
        // deletion without touching freed memory.
        QPointer<QMessageBox> box = box_of(parent);
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("<b>gras</b>"));
        QCOMPARE(box->windowTitle(), QStringLiteral("Erreur"));
        // Still false with the box on screen: tell() returned without waiting for the user.
        QVERIFY(!closed);
        box->button(QMessageBox::Ok)->click();
        QVERIFY(closed);
        // Deleted once closed.
        QTRY_VERIFY(box.isNull());
    }

    void ask_answers_with_the_button_chosen_data() {
        QTest::addColumn<int>("clicked"); // -1: closed with Escape
        QTest::addColumn<int>("answer");
        QTest::newRow("first") << 0 << 0;
        QTest::newRow("second") << 1 << 1;
        // Escape presses no listed button, so the answer is the question's escape_button, index 2.
        QTest::newRow("escape") << -1 << 2;
    }
    void ask_answers_with_the_button_chosen() {
        QFETCH(int, clicked);
        QFETCH(int, answer);
        QWidget parent;
        parent.show();
        DialogPrompter prompter(&parent);
        Prompter::Question question;
        question.title = QStringLiteral("Question");
        question.text = QStringLiteral("Dictée prise par <b>Bob</b>");
        // The position in this list is the number the callback receives: 0 retry, 1 close without
        // saving, 2 cancel.
        question.buttons = {
            {QStringLiteral("Réessayer"), Prompter::Role::Accept},
            {QStringLiteral("Fermer sans enregistrer"), Prompter::Role::Destructive},
            {QStringLiteral("Annuler"), Prompter::Role::Reject}};
        question.default_button = 0;
        question.escape_button = 2;
        std::optional<int> answered;
        prompter.ask(question, [&answered](int button) { answered = button; });
        QMessageBox* box = box_of(parent);
        QVERIFY(box);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QVERIFY(!answered);
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts << button->text();
        // Exactly the three given buttons, with no standard button added by the box.
        QCOMPARE(texts.size(), 3);
        QCOMPARE(box->defaultButton()->text(), QStringLiteral("Réessayer"));
        if (clicked < 0) {
            QTest::keyClick(box, Qt::Key_Escape);
        } else {
            // Looked up by text, because a message box need not list its buttons in the order in
            // which the question gave them.
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == question.buttons[clicked].text)
                    button->click();
            }
        }
        QCOMPARE(answered, std::optional<int>(answer));
    }

    void file_choosers_open_and_answer_once_closed() {
        QWidget parent;
        parent.show();
        DialogPrompter prompter(&parent);
        std::optional<QStringList> files;
        prompter.choose_files(QStringLiteral("Ajouter des fichiers audio"),
                              QStringLiteral("Fichiers audio (*.wav *.mp3);;Tous (*)"),
                              [&files](const QStringList& chosen) { files = chosen; });
        auto* dialog = parent.findChild<QFileDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ajouter des fichiers audio"));
        QCOMPARE(dialog->fileMode(), QFileDialog::ExistingFiles);
        // The double semicolon separates filters, so the one string becomes two entries.
        QCOMPARE(dialog->nameFilters(), QStringList({"Fichiers audio (*.wav *.mp3)", "Tous (*)"}));
        QVERIFY(!files);
        dialog->reject();
        // Cancelling still calls back, with an empty list; a caller waiting for the answer is not
        // left hanging.
        QCOMPARE(files, std::optional<QStringList>(QStringList()));

        std::optional<QString> folder;
        prompter.choose_folder(QStringLiteral("Ouvrir un dossier de dictées"),
                               [&folder](const QString& chosen) { folder = chosen; });
        // The rejected chooser is deleted later by the event loop, so both may exist for a moment.
        // The wait ends when the new one is alone; the old pointer is compared here, not followed.
        QTRY_VERIFY(parent.findChildren<QFileDialog*>().size() == 1 &&
                    parent.findChild<QFileDialog*>() != dialog);
        auto* folders = parent.findChild<QFileDialog*>();
        QCOMPARE(folders->fileMode(), QFileDialog::Directory);
        QVERIFY(!folder);
        folders->reject();
        // As with files, a cancelled folder choice answers with an empty string.
        QCOMPARE(folder, std::optional<QString>(QString()));
    }
};

QTEST_MAIN(TestAppPrompter)
#include "tst_app_prompter.moc"
