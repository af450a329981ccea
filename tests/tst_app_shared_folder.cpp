// Two typists on one folder: two main windows in one process, each with its own settings
// home. Saves, and the save at close, merge what the other saved; a look at the list file
// shows the other's work at once; a lock that cannot be had fails the save and loses nothing.
#include "app/main_window.h"
#include "dictation/core/folder_session.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "dictation/ui/dictation_table.h"
#include "remote/core/remote_service.h"
#include "support/app_fixture.h"
#include "support/scripted_prompter.h"
#include "support/table_cells.h"
#include "support/window_parts.h"

#include <QAbstractButton>
#include <QAction>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QStatusBar>
#include <QTest>
#include <QTimer>

#include <map>
#include <memory>
#include <utility>

using namespace orvalis;
using test::find_action;
using test::read_file;

namespace {

DictationTable* table(QWidget* window) {
    return window->findChild<DictationTable*>(QStringLiteral("dictation_table"));
}
FolderSession* session(QWidget* window) {
    return window->findChild<FolderSession*>(QStringLiteral("folder_session"));
}

int row_of(QWidget* window, const QString& name) {
    const DictationTable* rows = table(window);
    for (int row = 0; row < rows->rowCount(); ++row) {
        if (test::cell_text(rows, row, 1) == name)
            return row;
    }
    return -1;
}

// The "Statut" cell of the dictation's row; "<none>" when it has no row.
QString shown_status(QWidget* window, const QString& name) {
    const int row = row_of(window, name);
    return row < 0 ? QStringLiteral("<none>") : test::cell_text(table(window), row, 7);
}

// The status of every entry of the list file, by file name.
std::map<QString, DictationStatus> stored_statuses(const QString& list_path) {
    std::map<QString, DictationStatus> statuses;
    for (const auto& file : ListFile::read(list_path, QString()).files)
        statuses[file->filename()] = file->status;
    return statuses;
}

// The path of the dictation of that name in the window's list, its record's key.
QString record(QWidget* window, const QString& name) {
    return table(window)->shown_path(row_of(window, name));
}

// Picks the row, and waits for the pick's own save on the list thread.
void pick(QWidget* window, const QString& name) {
    table(window)->selectRow(row_of(window, name));
    QTRY_COMPARE(session(window)->jobs_pending(), 0);
}

QAction* save_action(QWidget* window) {
    return find_action(window, QStringLiteral("💾  Enregistrer la liste"));
}

// Saves as Ctrl+S does, and waits for the save on the list thread.
void save(QWidget* window) {
    save_action(window)->trigger();
    QTRY_COMPARE(session(window)->jobs_pending(), 0);
}

} // namespace

class TestAppSharedFolder : public QObject {
    Q_OBJECT

    // One typist: a settings home of their own and a window on the shared folder.
    struct Typist {
        std::unique_ptr<test::AppFixture> home;
        std::unique_ptr<MainWindow> window;
    };

    std::unique_ptr<test::AppFixture> _data; // holds the shared folder
    std::unique_ptr<test::ScriptedPrompter> _dialogs;
    QString _folder;
    QString _list;

    // With `boxes`, the window asks through its own boxes rather than the script.
    Typist open_as(const char* author, bool boxes = false) {
        Typist typist;
        typist.home = std::make_unique<test::AppFixture>();
        typist.home->settings(QByteArray("{\"general\": {\"author\": \"") + author + "\"}}");
        typist.window = std::make_unique<MainWindow>(boxes ? nullptr : _dialogs.get());
        test::open_folder(*typist.window, _folder);
        // The looks are driven by the test, never by the time it takes.
        if (auto* timer = session(typist.window.get())
                              ->findChild<QTimer*>(QStringLiteral("list_check_timer")))
            timer->stop();
        return typist;
    }

private slots:
    void init() {
        _data = std::make_unique<test::AppFixture>();
        QVERIFY(_data->valid());
        _dialogs = std::make_unique<test::ScriptedPrompter>();
        _folder = _data->folder(QStringLiteral("pool"));
        _data->audio_files(
            _folder, {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")});
        _list = _folder + QStringLiteral("/") + ListFile::NAME();
    }
    void cleanup() {
        _dialogs.reset();
        _data.reset();
    }

    void open_folder_is_looked_at_every_three_seconds() {
        auto window = std::make_unique<MainWindow>(_dialogs.get());
        auto* timer = session(window.get())->findChild<QTimer*>(QStringLiteral("list_check_timer"));
        QVERIFY(timer);
        QVERIFY(!timer->isActive());
        test::open_folder(*window, _folder);
        QVERIFY(timer->isActive());
        QCOMPARE(timer->interval(), 3000);
    }

    // Both typists start from the scanned folder, before any list file exists.
    void two_picks_both_stay_in_progress() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");

        pick(a.window.get(), QStringLiteral("a.wav"));
        save(a.window.get());
        pick(b.window.get(), QStringLiteral("b.wav"));
        save(b.window.get());

        QVERIFY(_dialogs->boxes.isEmpty());
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.size(), std::size_t(3));
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::TODO);
        // B's save brought A's pick into B's table.
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("a.wav")), QStringLiteral("En cours"));
        QCOMPARE(b.window->statusBar()->currentMessage(), QStringLiteral("✅  Liste sauvegardée."));
    }

    void look_shows_the_other_typists_pick() {
        Typist a = open_as("Alice");
        save(a.window.get());
        Typist b = open_as("Bruno");
        // A's unsaved change and the row A is playing.
        DictationTable* rows = table(a.window.get());
        rows->set_file_status(rows->shown_path(row_of(a.window.get(), QStringLiteral("c.wav"))),
                              DictationStatus::SUSPENDED);
        pick(a.window.get(), QStringLiteral("a.wav"));
        const QString played = rows->shown_path(row_of(a.window.get(), QStringLiteral("a.wav")));
        a.window->statusBar()->clearMessage();

        pick(b.window.get(), QStringLiteral("b.wav"));
        save(b.window.get());
        QCOMPARE(shown_status(a.window.get(), QStringLiteral("b.wav")), QStringLiteral("À faire"));

        QVERIFY(session(a.window.get())->check_now());

        MainWindow* w = a.window.get();
        QCOMPARE(shown_status(w, QStringLiteral("b.wav")), QStringLiteral("En cours"));
        QCOMPARE(shown_status(w, QStringLiteral("a.wav")), QStringLiteral("En cours"));
        QCOMPARE(shown_status(w, QStringLiteral("c.wav")), QStringLiteral("Suspendu"));
        QCOMPARE(w->statusBar()->currentMessage(),
                 QStringLiteral("Liste mise à jour depuis un autre poste."));
        QVERIFY(w->findChild<QLabel*>(QStringLiteral("file_counts"))
                    ->text()
                    .contains(QStringLiteral("🔵 2 en cours")));
        // The played record is the same one, still selected and current.
        const int played_row = row_of(w, QStringLiteral("a.wav"));
        QCOMPARE(table(w)->shown_path(played_row), played);
        QCOMPARE(table(w)->currentRow(), played_row);
        QVERIFY(test::cell_selected(table(w), played_row, 1));
        // Looking writes nothing, and a second look finds no change.
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("c.wav")), DictationStatus::TODO);
        QVERIFY(!session(w)->check_now());
        QVERIFY(_dialogs->boxes.isEmpty());

        // A's save then keeps both picks and A's own change.
        save(w);
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::SUSPENDED);
    }

    // The other typist took the loaded dictation out of the list: it cannot be finished here,
    // and a "finish" from the remote says why.
    void a_merge_that_removes_the_loaded_row_disables_finishing() {
        Typist a = open_as("Alice");
        pick(a.window.get(), QStringLiteral("a.wav"));
        save(a.window.get());
        QAction* finish = test::window_action(*a.window, "finish_and_next");
        QVERIFY(finish->isEnabled());

        Typist b = open_as("Bruno");
        DictationTable* rows = table(b.window.get());
        rows->remove_file(rows->shown_path(row_of(b.window.get(), QStringLiteral("a.wav"))));
        save(b.window.get());

        QVERIFY(session(a.window.get())->check_now());
        QCOMPARE(shown_status(a.window.get(), QStringLiteral("a.wav")), QStringLiteral("<none>"));
        QVERIFY(!finish->isEnabled());
        QVERIFY(_dialogs->boxes.isEmpty());
        // The remote's "finish" (or the fourth pedal's) is not silent about it.
        a.window->statusBar()->clearMessage();
        auto* remote = a.window->findChild<RemoteService*>(QStringLiteral("remote_service"));
        QVERIFY(remote);
        emit remote->command_received(RemoteCommand::FinishNext);
        QVERIFY2(a.window->statusBar()->currentMessage().startsWith(
                     QStringLiteral("« a.wav » n'est plus dans la liste")),
                 qPrintable(a.window->statusBar()->currentMessage()));
    }

    // A pick that cannot be written is not taken: the typist is told in a box, the row
    // shows what the others see, and a later save does not make it "En cours" either.
    void busy_lock_fails_the_save_and_loses_nothing() {
        Typist a = open_as("Alice");
        save(a.window.get());
        const QByteArray before = read_file(_list);
        session(a.window.get())->set_lock_times(ListLock::STALE_MS, 0);

        {
            ListLock other(_list);
            QVERIFY(other.lock(0));
            pick(a.window.get(), QStringLiteral("a.wav"));
            QCOMPARE(_dialogs->boxes.size(), 1);
            QCOMPARE(_dialogs->boxes[0].title, QStringLiteral("Erreur"));
            QCOMPARE(_dialogs->boxes[0].icon, Prompter::Icon::Critical);
            QVERIFY(
                _dialogs->boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            QVERIFY(_dialogs->boxes[0].text.contains(QStringLiteral("« a.wav » n'est pas prise")));
            QCOMPARE(shown_status(a.window.get(), QStringLiteral("a.wav")),
                     QStringLiteral("À faire"));
            // It still plays.
            QVERIFY(test::format_label(*a.window)->text().contains(QStringLiteral("a.wav")));
            a.window->statusBar()->clearMessage();
            save(a.window.get());
        }

        QCOMPARE(_dialogs->boxes.size(), 2);
        QCOMPARE(_dialogs->boxes[1].title, QStringLiteral("Erreur"));
        QCOMPARE(_dialogs->boxes[1].icon, Prompter::Icon::Critical);
        QVERIFY(_dialogs->boxes[1].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        QVERIFY(_dialogs->boxes[1].text.contains(ListLock::path_for(_list)));
        QCOMPARE(read_file(_list), before);
        QVERIFY(a.window->statusBar()->currentMessage().isEmpty());

        // Once the lock is free, the save writes what the window shows.
        save(a.window.get());
        QCOMPARE(_dialogs->boxes.size(), 2);
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")), DictationStatus::TODO);
        QCOMPARE(shown_status(a.window.get(), QStringLiteral("a.wav")), QStringLiteral("À faire"));
    }

    // A pick is written at once: the others see it "En cours" at their next look, with who
    // took it and since when in the row's tooltip and the status cell's.
    void pick_is_published_at_once() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("b.wav"));
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QVERIFY(session(b.window.get())->check_now());
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("b.wav")), QStringLiteral("En cours"));
        const QString taken = QStringLiteral("Dictée prise par Alice depuis ") +
                              QDateTime::currentDateTime().toString(QStringLiteral("HH:mm"));
        const int row = row_of(b.window.get(), QStringLiteral("b.wav"));
        const QString tip = test::cell_tooltip(table(b.window.get()), row, 7);
        QVERIFY2(tip.startsWith(QStringLiteral("Dictée prise par Alice depuis ")), qPrintable(tip));
        QVERIFY(tip == taken || QTime::currentTime().second() < 2); // a minute may turn
        QCOMPARE(test::cell_tooltip(table(b.window.get()), row, 1), tip);
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    // The look a pick makes runs on the list thread: the row is selected at once, and the
    // dictation is taken when the look's result is back, with what the other saved in it.
    void pick_looks_off_the_window() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("b.wav"));
        const int row = row_of(b.window.get(), QStringLiteral("c.wav"));
        table(b.window.get())->selectRow(row);
        QCOMPARE(table(b.window.get())->currentRow(), row);
        QVERIFY(session(b.window.get())->jobs_pending() > 0);
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("c.wav")), QStringLiteral("À faire"));
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("b.wav")), QStringLiteral("À faire"));
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("c.wav")), QStringLiteral("En cours"));
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("b.wav")), QStringLiteral("En cours"));
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("c.wav")));
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::IN_PROGRESS);
    }

    // The timer's look runs on the list thread; what the typist changes while it runs stays.
    void look_off_the_window_keeps_what_changed_meanwhile() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("b.wav"));
        session(b.window.get())->check_later();
        DictationTable* rows = table(b.window.get());
        rows->set_file_status(rows->shown_path(row_of(b.window.get(), QStringLiteral("c.wav"))),
                              DictationStatus::SUSPENDED);
        QTRY_COMPARE(shown_status(b.window.get(), QStringLiteral("b.wav")),
                     QStringLiteral("En cours"));
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("c.wav")), QStringLiteral("Suspendu"));
        QCOMPARE(b.window->statusBar()->currentMessage(),
                 QStringLiteral("Liste mise à jour depuis un autre poste."));
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        save(b.window.get());
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::SUSPENDED);
    }

    // Before taking a dictation the window looks at the list: one held elsewhere is not
    // taken without the typist's choice.
    void held_dictation_is_not_taken_silently() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("b.wav"));

        _dialogs->answer = QStringLiteral("Annuler");
        pick(b.window.get(), QStringLiteral("b.wav"));
        QCOMPARE(_dialogs->boxes.size(), 1);
        QVERIFY2(
            _dialogs->boxes[0].text.startsWith(QStringLiteral("Dictée prise par Alice depuis ")),
            qPrintable(_dialogs->boxes[0].text));
        QVERIFY(!test::format_label(*b.window)->text().contains(QStringLiteral("b.wav")));
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, QStringLiteral("Alice"));

        _dialogs->answer = QStringLiteral("Ouvrir quand même");
        table(b.window.get())->clearSelection();
        pick(b.window.get(), QStringLiteral("b.wav"));
        QCOMPARE(_dialogs->boxes.size(), 2);
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("b.wav")));
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, QStringLiteral("Bruno"));
    }

    // A pick made while the take-over question is open (a remote control's Next, a pedal's
    // step) is the latest one: answering the older question afterwards loads and takes
    // nothing.
    void a_pick_during_the_question_wins_data() {
        QTest::addColumn<QString>("answer");
        QTest::newRow("take over") << QStringLiteral("Ouvrir quand même");
        QTest::newRow("cancel") << QStringLiteral("Annuler");
    }
    void a_pick_during_the_question_wins() {
        QFETCH(QString, answer);
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("b.wav"));
        _dialogs->answer = answer;
        bool stepped = false;
        _dialogs->on_box = [&](const test::ScriptedPrompter::Box& box) {
            if (box.title != QStringLiteral("Dictée déjà prise") || std::exchange(stepped, true))
                return;
            // The newer pick is under way before the typist answers.
            test::trigger(*b.window, "next_file");
            QVERIFY(session(b.window.get())->jobs_pending() > 0);
        };
        pick(b.window.get(), QStringLiteral("b.wav"));
        QVERIFY(stepped);
        QCOMPARE(_dialogs->boxes.size(), 1);
        QVERIFY2(test::format_label(*b.window)->text().contains(QStringLiteral("c.wav")),
                 qPrintable(test::format_label(*b.window)->text()));
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, QStringLiteral("Alice"));
        QCOMPARE(ListFile::read(_list, _folder).files[2]->taken_by, QStringLiteral("Bruno"));
    }

    // The same with the window's own box: it waits open while the list thread's results
    // come in, and the step made meanwhile is loaded before the box is answered.
    void a_pick_during_the_open_box_wins() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno", true);
        b.window->show();
        pick(a.window.get(), QStringLiteral("b.wav"));
        pick(b.window.get(), QStringLiteral("b.wav"));
        const auto boxes = b.window->findChildren<QMessageBox*>();
        QCOMPARE(boxes.size(), 1);
        QPointer<QMessageBox> box = boxes[0];
        QVERIFY(box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("Dictée déjà prise"));

        test::trigger(*b.window, "next_file");
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        QVERIFY(box->isVisible());
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("c.wav")));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Ouvrir quand même"))
                button->click();
        }
        QTRY_VERIFY(box.isNull());
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("c.wav")));
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, QStringLiteral("Alice"));
        QCOMPARE(ListFile::read(_list, _folder).files[2]->taken_by, QStringLiteral("Bruno"));
    }

    // Two typists click the same row within a moment: the pick is decided in the list file
    // under its lock, so one takes it and the other is told at once who has it.
    void two_typists_never_take_one_job() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        save(a.window.get());
        QVERIFY(session(b.window.get())->check_now());
        // Both looks are under way before either window takes the dictation.
        table(a.window.get())->selectRow(row_of(a.window.get(), QStringLiteral("b.wav")));
        table(b.window.get())->selectRow(row_of(b.window.get(), QStringLiteral("b.wav")));
        QTRY_COMPARE(
            session(a.window.get())->jobs_pending() + session(b.window.get())->jobs_pending(), 0);

        const QString holder = ListFile::read(_list, _folder).files[1]->taken_by;
        QVERIFY2(holder == QLatin1String("Alice") || holder == QLatin1String("Bruno"),
                 qPrintable(holder));
        MainWindow* loser = holder == QLatin1String("Alice") ? b.window.get() : a.window.get();
        QCOMPARE(_dialogs->boxes.size(), 1);
        const QString taken = QStringLiteral("Dictée prise par %1 depuis ").arg(holder);
        QVERIFY2(_dialogs->boxes[0].text.startsWith(taken), qPrintable(_dialogs->boxes[0].text));
        // The loser's row says who holds it; a save of theirs leaves it with the holder.
        QCOMPARE(shown_status(loser, QStringLiteral("b.wav")), QStringLiteral("En cours"));
        QCOMPARE(test::listed(table(loser), record(loser, QStringLiteral("b.wav")))->taken_by,
                 holder);
        save(loser);
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, holder);
        QCOMPARE(_dialogs->boxes.size(), 1);
    }

    // A dictation another typist finished is reopened only when the typist says so; one of
    // their own is reopened as before.
    void reopening_a_colleagues_finished_dictation_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<DictationStatus>("stored");
        QTest::newRow("reopen") << QStringLiteral("Rouvrir") << QStringLiteral("En cours")
                                << DictationStatus::IN_PROGRESS;
        QTest::newRow("listen") << QStringLiteral("Écouter sans rouvrir")
                                << QStringLiteral("Terminé") << DictationStatus::DONE;
    }
    void reopening_a_colleagues_finished_dictation() {
        QFETCH(QString, answer);
        QFETCH(QString, shown);
        QFETCH(DictationStatus, stored);
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(a.window.get(), QStringLiteral("a.wav"));
        test::trigger(*a.window, "finish_and_next");
        QTRY_COMPARE(session(a.window.get())->jobs_pending(), 0);
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")), DictationStatus::DONE);
        const auto finished = ListFile::read(_list, _folder).files[0];
        QVERIFY(finished->completed);
        const QDateTime at =
            QDateTime::fromMSecsSinceEpoch(finished->completed->to_utc_ms()).toLocalTime();
        QVERIFY(session(b.window.get())->check_now());
        _dialogs->boxes.clear();

        _dialogs->answer = answer;
        pick(b.window.get(), QStringLiteral("a.wav"));
        QCOMPARE(_dialogs->boxes.size(), 1);
        QCOMPARE(_dialogs->boxes[0].text,
                 QStringLiteral("Cette dictée a été terminée par Alice le %1 à %2. La rouvrir ?")
                     .arg(at.toString(QStringLiteral("dd/MM/yyyy")),
                          at.toString(QStringLiteral("HH:mm"))));
        QCOMPARE(_dialogs->boxes[0].buttons,
                 (QStringList{QStringLiteral("Rouvrir"), QStringLiteral("Écouter sans rouvrir")}));
        // Played either way.
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("a.wav")));
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("a.wav")), shown);
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")), stored);
        save(b.window.get());
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")), stored);

        // Bruno's own finished dictation is reopened without a question.
        _dialogs->boxes.clear();
        pick(b.window.get(), QStringLiteral("c.wav"));
        test::trigger(*b.window, "finish_and_next");
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        table(b.window.get())->clearSelection();
        pick(b.window.get(), QStringLiteral("c.wav"));
        QVERIFY(_dialogs->boxes.isEmpty());
        QCOMPARE(shown_status(b.window.get(), QStringLiteral("c.wav")), QStringLiteral("En cours"));
    }

    // Stepping through the rows plays the finished ones as they are: no row is reopened, and
    // nothing is asked.
    void stepping_reopens_no_finished_row() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        for (const char* name : {"a.wav", "b.wav"}) {
            pick(a.window.get(), QString::fromLatin1(name));
            table(a.window.get())
                ->set_file_status(record(a.window.get(), QString::fromLatin1(name)),
                                  DictationStatus::DONE);
        }
        pick(b.window.get(), QStringLiteral("c.wav"));
        table(b.window.get())
            ->set_file_status(record(b.window.get(), QStringLiteral("c.wav")),
                              DictationStatus::DONE);
        save(b.window.get());
        save(a.window.get());
        QVERIFY(session(b.window.get())->check_now());
        _dialogs->boxes.clear();
        table(b.window.get())->clearSelection();

        for (int step = 0; step < 3; ++step) {
            test::trigger(*b.window, "next_file");
            QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
            const QString name =
                test::shown_record(table(b.window.get()), table(b.window.get())->currentRow())
                    ->filename();
            QVERIFY(test::format_label(*b.window)->text().contains(name));
        }
        QVERIFY(_dialogs->boxes.isEmpty());
        for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
            QCOMPARE(shown_status(b.window.get(), QString::fromLatin1(name)),
                     QStringLiteral("Terminé"));
        }
        save(b.window.get());
        for (const auto& [name, status] : stored_statuses(_list))
            QCOMPARE(status, DictationStatus::DONE);
    }

    // Ctrl+S pressed again and again while a save waits for the lock: one box for the failure.
    void saves_asked_while_one_waits_fail_with_one_box() {
        Typist a = open_as("Alice");
        save(a.window.get());
        MainWindow* w = a.window.get();
        session(w)->set_lock_times(ListLock::STALE_MS, 500);
        ListLock other(_list);
        QVERIFY(other.lock(0));
        table(w)->set_file_status(record(w, QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        for (int press = 0; press < 5; ++press)
            save_action(w)->trigger();
        QTRY_COMPARE_WITH_TIMEOUT(session(w)->jobs_pending(), 0, 20000);
        QCOMPARE(_dialogs->boxes.size(), 1);
        QVERIFY(_dialogs->boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        QCOMPARE(shown_status(w, QStringLiteral("a.wav")), QStringLiteral("Suspendu"));
    }

    // The finished dictation left the list while its save waited for the lock (the typist
    // removed it): "Terminer et suivante" says why it goes no further.
    void finish_and_next_tells_when_its_dictation_left_the_list() {
        Typist a = open_as("Alice");
        save(a.window.get());
        MainWindow* w = a.window.get();
        pick(w, QStringLiteral("b.wav"));
        session(w)->set_lock_times(ListLock::STALE_MS, 20000);
        auto other = std::make_unique<ListLock>(_list);
        QVERIFY(other->lock(0));
        test::trigger(*w, "finish_and_next");
        QVERIFY(session(w)->jobs_pending() > 0);
        table(w)->remove_file(record(w, QStringLiteral("b.wav")));
        w->statusBar()->clearMessage();
        other.reset();
        QTRY_COMPARE_WITH_TIMEOUT(session(w)->jobs_pending(), 0, 20000);
        QVERIFY2(w->statusBar()->currentMessage().startsWith(
                     QStringLiteral("« b.wav » n'est plus dans la liste")),
                 qPrintable(w->statusBar()->currentMessage()));
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    // "Terminer et suivante" passes over what another typist took.
    void finish_and_next_skips_dictations_held_elsewhere() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(b.window.get(), QStringLiteral("a.wav"));
        pick(a.window.get(), QStringLiteral("b.wav"));
        test::trigger(*b.window, "finish_and_next");
        QTRY_COMPARE(session(b.window.get())->jobs_pending(), 0);
        QVERIFY(test::format_label(*b.window)->text().contains(QStringLiteral("c.wav")));
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::DONE);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(ListFile::read(_list, _folder).files[1]->taken_by, QStringLiteral("Alice"));
        QVERIFY(_dialogs->boxes.isEmpty());
    }

    // When the list cannot be written, "Terminer et suivante" stays on the dictation and the
    // close lets the typist retry, close without saving, or stay.
    void failed_save_keeps_the_work() {
        Typist a = open_as("Alice");
        save(a.window.get());
        session(a.window.get())->set_lock_times(ListLock::STALE_MS, 0);
        pick(a.window.get(), QStringLiteral("a.wav"));
        auto other = std::make_unique<ListLock>(_list);
        QVERIFY(other->lock(0));
        const QByteArray before = read_file(_list);

        test::trigger(*a.window, "finish_and_next");
        QTRY_COMPARE(_dialogs->boxes.size(), 1);
        QVERIFY(_dialogs->boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        QVERIFY(test::format_label(*a.window)->text().contains(QStringLiteral("a.wav")));
        QCOMPARE(table(a.window.get())->currentRow(),
                 row_of(a.window.get(), QStringLiteral("a.wav")));
        QCOMPARE(shown_status(a.window.get(), QStringLiteral("a.wav")), QStringLiteral("Terminé"));

        a.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.window.get()));
        _dialogs->answer = QStringLiteral("Annuler");
        a.window->close();
        QCOMPARE(_dialogs->boxes.size(), 2);
        QVERIFY(_dialogs->boxes[1].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        QVERIFY(a.window->isVisible());
        QCOMPARE(read_file(_list), before);

        // Retried until the lock is free: then saved, and closed.
        _dialogs->answer = QStringLiteral("Réessayer");
        _dialogs->on_box = [&](const test::ScriptedPrompter::Box&) {
            if (_dialogs->boxes.size() == 4)
                other.reset();
        };
        a.window->close();
        QVERIFY(!a.window->isVisible());
        QCOMPARE(_dialogs->boxes.size(), 4);
        QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")), DictationStatus::DONE);
    }

    void failed_save_at_close_can_be_left() {
        Typist a = open_as("Alice");
        save(a.window.get());
        session(a.window.get())->set_lock_times(ListLock::STALE_MS, 0);
        ListLock other(_list);
        QVERIFY(other.lock(0));
        table(a.window.get())
            ->set_file_status(table(a.window.get())->shown_path(0), DictationStatus::SUSPENDED);
        const QByteArray before = read_file(_list);
        a.window->show();
        QVERIFY(QTest::qWaitForWindowExposed(a.window.get()));
        _dialogs->answer = QStringLiteral("Fermer sans enregistrer");
        a.window->close();
        QCOMPARE(_dialogs->boxes.size(), 1);
        QVERIFY(!a.window->isVisible());
        QCOMPARE(read_file(_list), before);
    }

    // The window's own boxes do not block: the close waits for the typist's answer, then
    // closes or stays.
    void failed_save_at_close_waits_for_the_answer_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closes");
        QTest::newRow("leave") << QStringLiteral("Fermer sans enregistrer") << true;
        QTest::newRow("stay") << QStringLiteral("Annuler") << false;
    }
    void failed_save_at_close_waits_for_the_answer() {
        QFETCH(QString, answer);
        QFETCH(bool, closes);
        test::AppFixture home;
        home.settings(QByteArray(R"({"general": {"author": "Alice"}})"));
        MainWindow window; // its own prompter, showing real boxes
        test::open_folder(window, _folder);
        save(&window);
        session(&window)->set_lock_times(ListLock::STALE_MS, 0);
        ListLock other(_list);
        QVERIFY(other.lock(0));
        table(&window)->set_file_status(table(&window)->shown_path(0), DictationStatus::SUSPENDED);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.close();
        // Still open, asking.
        QVERIFY(window.isVisible());
        auto* box = window.findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(box->text().startsWith(QStringLiteral("Sauvegarde impossible :\n")));
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == answer)
                chosen = button;
        }
        QVERIFY(chosen);
        chosen->click();
        QCOMPARE(window.isVisible(), !closes);
        if (!closes) {
            other.unlock();
            window.close();
            QVERIFY(!window.isVisible());
            QCOMPARE(stored_statuses(_list).at(QStringLiteral("a.wav")),
                     DictationStatus::SUSPENDED);
        }
    }

    // A save runs on the list thread: the window goes on while it waits for the lock, a
    // colleague's save made meanwhile is merged in, and a lock never freed fails it with the
    // box it always showed.
    void save_runs_off_the_window_data() {
        QTest::addColumn<bool>("freed");
        QTest::newRow("colleague saves meanwhile") << true;
        QTest::newRow("lock never freed") << false;
    }
    void save_runs_off_the_window() {
        QFETCH(bool, freed);
        Typist a = open_as("Alice");
        save(a.window.get());
        MainWindow* w = a.window.get();
        session(w)->set_lock_times(ListLock::STALE_MS, freed ? 20000 : 1000);
        table(w)->set_file_status(record(w, QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        const QByteArray before = read_file(_list);
        auto other = std::make_unique<ListLock>(_list);
        QVERIFY(other->lock(0));

        save_action(w)->trigger();
        // Asked, not done: the window is free while the save waits.
        QVERIFY(session(w)->jobs_pending() > 0);
        QVERIFY(_dialogs->boxes.isEmpty());
        QCOMPARE(read_file(_list), before);
        if (freed) {
            // The colleague writes under the lock, as their save would.
            DictationList theirs = ListFile::read(_list, _folder).files;
            for (const auto& file : theirs) {
                if (file->filename() == QLatin1String("c.wav"))
                    file->set_status(DictationStatus::DONE);
            }
            QString error;
            QVERIFY2(ListFile::write(_list, theirs, &error), qPrintable(error));
            other.reset();
        }
        QTRY_COMPARE_WITH_TIMEOUT(session(w)->jobs_pending(), 0, 30000);

        if (!freed) {
            QCOMPARE(_dialogs->boxes.size(), 1);
            QCOMPARE(_dialogs->boxes[0].title, QStringLiteral("Erreur"));
            QCOMPARE(_dialogs->boxes[0].icon, Prompter::Icon::Critical);
            QVERIFY(
                _dialogs->boxes[0].text.startsWith(QStringLiteral("Sauvegarde impossible :\n")));
            QVERIFY(_dialogs->boxes[0].text.contains(ListLock::path_for(_list)));
            QCOMPARE(read_file(_list), before);
            QCOMPARE(shown_status(w, QStringLiteral("a.wav")), QStringLiteral("Suspendu"));
            return;
        }
        QVERIFY(_dialogs->boxes.isEmpty());
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::DONE);
        QCOMPARE(shown_status(w, QStringLiteral("c.wav")), QStringLiteral("Terminé"));
        QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("✅  Liste sauvegardée."));
        // What the window shows is what the file holds.
        QCOMPARE(read_file(_list), ListFile::encode(table(w)->list()->snapshot()));
    }

    // Two Ctrl+S in a row, with a change between them: the second is made after the first,
    // from the list as it is then, and the file ends whole and holding both.
    void two_quick_saves_give_one_consistent_file() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(b.window.get(), QStringLiteral("c.wav"));
        MainWindow* w = a.window.get();
        table(w)->set_file_status(record(w, QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        save_action(w)->trigger();
        table(w)->set_file_status(record(w, QStringLiteral("b.wav")), DictationStatus::DONE);
        save_action(w)->trigger();
        QTRY_COMPARE(session(w)->jobs_pending(), 0);

        QVERIFY(_dialogs->boxes.isEmpty());
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.size(), std::size_t(3));
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::DONE);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(read_file(_list), ListFile::encode(table(w)->list()->snapshot()));
        QVERIFY(!QFileInfo::exists(ListLock::path_for(_list)));
        QCOMPARE(w->statusBar()->currentMessage(), QStringLiteral("✅  Liste sauvegardée."));
    }

    // Closing while a save waits for the lock: the close waits for it, then saves what
    // changed since it was asked, and nothing is lost.
    void close_waits_for_the_save() {
        Typist a = open_as("Alice");
        save(a.window.get());
        MainWindow* w = a.window.get();
        session(w)->set_lock_times(ListLock::STALE_MS, 20000);
        auto other = std::make_unique<ListLock>(_list);
        QVERIFY(other->lock(0));
        table(w)->set_file_status(record(w, QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        save_action(w)->trigger();
        QVERIFY(session(w)->jobs_pending() > 0);
        table(w)->set_file_status(record(w, QStringLiteral("b.wav")), DictationStatus::DONE);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));

        // The close waits beside the window for the save; the colleague lets go of the lock
        // meanwhile, and the window closes once the save is written.
        w->close();
        QVERIFY(w->isVisible());
        QVERIFY(session(w)->jobs_pending() > 0);
        other.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
        QVERIFY(_dialogs->boxes.isEmpty());
        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::SUSPENDED);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::DONE);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::TODO);
    }

    void save_at_close_merges() {
        Typist a = open_as("Alice");
        Typist b = open_as("Bruno");
        pick(b.window.get(), QStringLiteral("b.wav"));
        pick(a.window.get(), QStringLiteral("a.wav"));
        save(a.window.get());

        b.window->close();

        const auto stored = stored_statuses(_list);
        QCOMPARE(stored.at(QStringLiteral("a.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("b.wav")), DictationStatus::IN_PROGRESS);
        QCOMPARE(stored.at(QStringLiteral("c.wav")), DictationStatus::TODO);
        QVERIFY(_dialogs->boxes.isEmpty());
    }
};

QTEST_MAIN(TestAppSharedFolder)
#include "tst_app_shared_folder.moc"
