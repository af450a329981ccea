// The typist's loop without a window: picks and their questions answered from a script
// (taken over or not, a newer pick while a question is open, a pick that cannot be
// published), finishing and the next "À faire" in the order shown, and stepping round the
// rows. A real folder and list file on the list thread; no display, no player.
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/dictation_workflow.h"
#include "dictation/core/folder_session.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "settings/app_settings.h"
#include "support/scripted_prompter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>
#include <optional>

using namespace orvalis;

// Test columns of this type are added with addColumn and read back with QFETCH, which both go
// through Qt's meta type system. The macro specialises a Qt template, so it stands outside the
// namespaces and needs the full name.
Q_DECLARE_METATYPE(orvalis::DictationStatus)

namespace {

// Written to the list file in this order, which the finish cases rely on: with no other order set,
// b.wav is the row below a.wav and c.wav is the last.
const QStringList NAMES = {QStringLiteral("a.wav"), QStringLiteral("b.wav"),
                           QStringLiteral("c.wav")};

// One entry of the list file before the picks: its status and who took it.
struct Entry {
    // Entry{} thus stands for a free dictation: to do, with no taker.
    DictationStatus status = DictationStatus::TODO;
    QString taken_by;
};
using Entries = std::map<QString, Entry>;

} // namespace

// The alias Entries is needed for the second declaration, because the comma in std::map<QString,
// Entry> would be read as separating two macro arguments.
Q_DECLARE_METATYPE(Entry)
Q_DECLARE_METATYPE(Entries)

class TestDictationWorkflow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    // The session is built on a reference to the settings, and the workflow on references to the
    // session, the list, the settings and the prompter. init() builds them in that order for each
    // test and cleanup() takes them down again, so no state passes from one row to the next.
    std::unique_ptr<AppSettings> _settings;
    std::unique_ptr<FolderSession> _session;
    std::unique_ptr<DictationListModel> _list;
    std::unique_ptr<test::ScriptedPrompter> _prompter;
    std::unique_ptr<DictationWorkflow> _workflow;
    QString _folder;

    QString path_of(const QString& name) const { return _folder + QLatin1Char('/') + name; }
    QString list_path() const { return _folder + QLatin1Char('/') + ListFile::NAME(); }

    // The folder with the three files and a list file holding `entries`, opened by Bruno.
    void open(const Entries& entries, bool auto_play = false) {
        QVERIFY(_settings->set("general.auto_play", auto_play));
        DictationList files;
        for (const QString& name : NAMES) {
            // Four bytes are enough since nothing decodes the audio. The QFile closes at the end
            // of each pass, so the three files are complete on disk when the session opens the
            // folder.
            QFile audio(path_of(name));
            QVERIFY(audio.open(QIODevice::WriteOnly));
            audio.write("RIFF");
            auto file = std::make_shared<DictationFile>(path_of(name));
            const auto entry = entries.find(name);
            // A name without an entry keeps the defaults of DictationFile, so a case lists only
            // the rows that matter to it. The finish cases count on such rows being to do.
            if (entry != entries.end()) {
                file->status = entry->second.status;
                file->taken_by = entry->second.taken_by;
                // A finished entry also gets a completion time; the creation time will do, as no
                // case checks it.
                if (file->status == DictationStatus::DONE)
                    file->completed = file->created;
            }
            files.push_back(file);
        }
        QString error;
        // The list is written before the session opens the folder, so the entries reach the
        // workflow as another typist's would: from the file, not set in the model.
        QVERIFY2(ListFile::write(list_path(), files, &error), qPrintable(error));
        QVERIFY(_session->open(_folder).listed);
        // The rows are in the model as soon as the session's open() returns, which lets a test
        // pick straight away without settle().
        QCOMPARE(_list->rowCount(), 3);
    }
    // Runs the event loop until the session has no job left, so that answers from the list thread
    // are delivered here. An open question does not count as a job: settle() also returns while
    // the prompter holds one.
    void settle() const { QTRY_COMPARE(_session->jobs_pending(), 0); }
    // Reads the list file afresh from disk instead of asking the model, so a check sees what was
    // really published. Call settle() first, or a job may still be writing. Gives null when the
    // name is not in the file.
    std::shared_ptr<DictationFile> stored(const QString& name) const {
        for (const auto& file : ListFile::read(list_path(), _folder).files) {
            if (file->filename() == name)
                return file;
        }
        return nullptr;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // The dictations get a folder of their own, which keeps settings.json out of the folder
        // the session opens.
        _folder = _dir->filePath(QStringLiteral("pool"));
        QVERIFY(QDir().mkpath(_folder));
        _settings = std::make_unique<AppSettings>(_dir->filePath(QStringLiteral("settings.json")));
        // The name recorded as taker when a pick is published; the expected takers below depend on
        // it.
        QVERIFY(_settings->set("general.author", "Bruno"));
        _session = std::make_unique<FolderSession>(*_settings);
        _list = std::make_unique<DictationListModel>();
        // Only a raw pointer is handed over and _list stays the owner, so cleanup() must reset the
        // session before the list.
        _session->set_list(_list.get());
        _prompter = std::make_unique<test::ScriptedPrompter>();
        // A question stays open until answer_held() is called. Without this no newer pick or
        // command could be slipped in while the typist is still reading the box.
        _prompter->hold = true;
        _workflow = std::make_unique<DictationWorkflow>(*_session, *_list, *_settings, *_prompter,
                                                        [](const QString&) { return true; });
    }
    void cleanup() {
        // Users go before what they use: the workflow before the prompter and the session it
        // refers to, the session before its list and settings, and the folder last, once nothing
        // works in it.
        _workflow.reset();
        _prompter.reset();
        _session.reset();
        _list.reset();
        _settings.reset();
        _dir.reset();
    }

    // Bruno picks b.wav; a question, when one is asked, is answered after `newer` (when
    // given) was picked meanwhile.
    void picks_and_answers_data() {
        // QFETCH finds a column by name and type, and the values of each row are matched to the
        // columns by position. Adding or moving a column therefore means changing all the rows
        // below.
        QTest::addColumn<Entry>("b");
        QTest::addColumn<bool>("stepped");
        QTest::addColumn<bool>("auto_play");
        QTest::addColumn<bool>("lock_busy");
        QTest::addColumn<QString>("newer");
        // The button's exact text; empty in the rows where no question is asked.
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QStringList>("asked");       // the titles of the boxes, in order
        QTest::addColumn<QStringList>("loaded");      // the picks loaded, in order
        QTest::addColumn<QString>("start");           // "play", "toggle" or empty
        QTest::addColumn<DictationStatus>("b_after"); // in the list file
        QTest::addColumn<QString>("b_taker");
        const Entry held{DictationStatus::IN_PROGRESS, QStringLiteral("Alice")};
        const Entry finished{DictationStatus::DONE, QStringLiteral("Alice")};
        // Titles and button texts are compared as the typist sees them, accents included, so
        // rewording a box means changing these rows too.
        const QString taken = QStringLiteral("Dictée déjà prise");
        const QString done = QStringLiteral("Dictée terminée");
        const QString b = QStringLiteral("b.wav");
        const QString c = QStringLiteral("c.wav");
        const auto in_progress = DictationStatus::IN_PROGRESS;

        QTest::newRow("free: taken")
            << Entry{} << false << false << false << QString() << QString() << QStringList()
            << QStringList{b} << QString() << in_progress << QStringLiteral("Bruno");
        QTest::newRow("free, auto-play: taken and played")
            << Entry{} << false << true << false << QString() << QString() << QStringList()
            << QStringList{b} << QStringLiteral("toggle") << in_progress << QStringLiteral("Bruno");
        QTest::newRow("held: taken over")
            << held << false << false << false << QString() << QStringLiteral("Ouvrir quand même")
            << QStringList{taken} << QStringList{b} << QString() << in_progress
            << QStringLiteral("Bruno");
        // Auto-play is on here to show that a refused pick starts nothing: no file is loaded, no
        // playback is due and the entry keeps its taker.
        QTest::newRow("held: not taken over")
            << held << false << true << false << QString() << QStringLiteral("Annuler")
            << QStringList{taken} << QStringList() << QString() << in_progress
            << QStringLiteral("Alice");
        // The newer pick wins even over a yes. Only c.wav is loaded, and b.wav stays with its
        // first taker although the answer was to take it over.
        QTest::newRow("held, a newer pick during the question: taken over")
            << held << false << false << false << c << QStringLiteral("Ouvrir quand même")
            << QStringList{taken} << QStringList{c} << QString() << in_progress
            << QStringLiteral("Alice");
        QTest::newRow("held, a newer pick during the question: not taken over")
            << held << false << false << false << c << QStringLiteral("Annuler")
            << QStringList{taken} << QStringList{c} << QString() << in_progress
            << QStringLiteral("Alice");
        QTest::newRow("finished by another: reopened")
            << finished << false << false << false << QString() << QStringLiteral("Rouvrir")
            << QStringList{done} << QStringList{b} << QString() << in_progress
            << QStringLiteral("Bruno");
        // Playback is due although auto-play is off, and as "play" rather than "toggle": choosing
        // to listen is itself the request to start. The entry stays finished under its old taker.
        QTest::newRow("finished by another: listened to")
            << finished << false << false << false << QString()
            << QStringLiteral("Écouter sans rouvrir") << QStringList{done} << QStringList{b}
            << QStringLiteral("play") << DictationStatus::DONE << QStringLiteral("Alice");
        QTest::newRow("finished by another, a newer pick during the question")
            << finished << false << false << false << c << QStringLiteral("Rouvrir")
            << QStringList{done} << QStringList{c} << QString() << DictationStatus::DONE
            << QStringLiteral("Alice");
        // Stepping onto a finished dictation asks nothing and leaves the entry alone, where a
        // plain pick of the same row would open the box. The start comes from auto-play, hence
        // "toggle".
        QTest::newRow("finished, stepped onto: played as it is")
            << finished << true << true << false << QString() << QString() << QStringList()
            << QStringList{b} << QStringLiteral("toggle") << DictationStatus::DONE
            << QStringLiteral("Alice");
        QTest::newRow("publishing fails: played, not taken")
            << Entry{} << false << false << true << QString() << QString() << QStringList()
            << QStringList{b} << QString() << DictationStatus::TODO << QString();
    }
    void picks_and_answers() {
        QFETCH(Entry, b);
        QFETCH(bool, stepped);
        QFETCH(bool, auto_play);
        QFETCH(bool, lock_busy);
        QFETCH(QString, newer);
        QFETCH(QString, answer);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, loaded);
        QFETCH(QString, start);
        QFETCH(DictationStatus, b_after);
        QFETCH(QString, b_taker);
        open({{QStringLiteral("b.wav"), b}}, auto_play);
        // The spies are set up after open() and before the first pick, so what they count comes
        // from the picks alone.
        QSignalSpy picked(_workflow.get(), &DictationWorkflow::picked);
        QSignalSpy playback(_workflow.get(), &DictationWorkflow::playback_due);
        QSignalSpy published(_workflow.get(), &DictationWorkflow::published);
        std::optional<ListLock> other;
        if (lock_busy) {
            // The lock on the list file is taken before the pick and kept until the results are
            // in, so the job that would publish the pick meets it. The optional leaves the other
            // rows without a lock.
            _session->set_lock_times(ListLock::STALE_MS, 0);
            other.emplace(list_path());
            QVERIFY(other->lock(0));
        }

        // After settle() the pick has either gone through or stopped at its question, which the
        // prompter holds.
        _workflow->pick(path_of(QStringLiteral("b.wav")), stepped);
        settle();
        if (!newer.isEmpty()) {
            // The typist still reads the box when the next pick comes.
            QCOMPARE(_prompter->boxes.size(), 1);
            _workflow->pick(path_of(newer));
            settle();
        }
        // Called in all the rows, also where no box is open. The second settle() lets the job
        // started by a yes write the list file before it is read.
        _prompter->answer_held(answer);
        settle();
        other.reset();

        QStringList titles;
        for (const auto& box : _prompter->boxes)
            titles << box.title;
        if (lock_busy)
            QCOMPARE(titles, QStringList());
        else
            QCOMPARE(titles, asked);
        QStringList loaded_names;
        for (const auto& args : picked)
            loaded_names << QFileInfo(args.at(0).toString()).fileName();
        QCOMPARE(loaded_names, loaded);
        if (!loaded.isEmpty())
            QCOMPARE(_workflow->loaded(), path_of(loaded.last()));
        // Joined with commas so that one comparison also checks the count: a playback due twice
        // would give "toggle,toggle" and fail.
        QStringList starts;
        for (const auto& args : playback)
            starts << (args.at(0).value<DictationWorkflow::Start>() ==
                               DictationWorkflow::Start::Play
                           ? QStringLiteral("play")
                           : QStringLiteral("toggle"));
        QCOMPARE(starts.join(QLatin1Char(',')), start);
        // The failure is told exactly once, and the model must not go on showing a take that never
        // reached the file.
        if (lock_busy) {
            QCOMPARE(published.size(), 1);
            QCOMPARE(published[0].at(1).value<DictationWorkflow::Published>(),
                     DictationWorkflow::Published::Failed);
            // The record is as the others see it.
            QCOMPARE(_list->file(path_of(QStringLiteral("b.wav")))->status, DictationStatus::TODO);
        }
        const auto b_stored = stored(QStringLiteral("b.wav"));
        QVERIFY(b_stored);
        QCOMPARE(b_stored->status, b_after);
        QCOMPARE(b_stored->taken_by, b_taker);
        // The newer pick was taken whatever the older question's answer.
        if (!newer.isEmpty())
            QCOMPARE(stored(newer)->taken_by, QStringLiteral("Bruno"));
    }

    // "Terminer et suivante" on the loaded dictation: the next "À faire" below it in the
    // order shown, then from the top; else nothing, telling whether all are finished.
    void finish_chooses_the_next_to_do_data() {
        // A name missing from the entries is to do. The all_done column is checked only when next
        // is empty.
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("finished");
        QTest::addColumn<bool>("reversed"); // shown by name from z to a
        QTest::addColumn<QString>("next");  // empty: none
        QTest::addColumn<bool>("all_done");
        const Entry done{DictationStatus::DONE, QStringLiteral("Alice")};
        const Entry held{DictationStatus::IN_PROGRESS, QStringLiteral("Alice")};
        const Entry suspended{DictationStatus::SUSPENDED, QString()};
        const QString a = QStringLiteral("a.wav");
        const QString b = QStringLiteral("b.wav");
        const QString c = QStringLiteral("c.wav");
        QTest::newRow("the row below") << Entries{} << a << false << b << false;
        QTest::newRow("past rows not to do") << Entries{{b, done}} << a << false << c << false;
        // Nothing lies below c.wav, so the search goes on from the top and finds a.wav, still to
        // do.
        QTest::newRow("from the top after the last")
            << Entries{{b, done}} << c << false << a << false;
        // Shown as c, b, a, the row below c.wav is b.wav. In the list's own order c.wav is last
        // and the search would have wrapped round to a.wav, so this row tells the two orders
        // apart.
        QTest::newRow("in the order shown") << Entries{} << c << true << b << false;
        // Held and suspended rows are not offered as next, but they are not finished either, so
        // all_done is false.
        QTest::newRow("none to do")
            << Entries{{b, held}, {c, suspended}} << a << false << QString() << false;
        QTest::newRow("all finished")
            << Entries{{b, done}, {c, done}} << a << false << QString() << true;
    }
    void finish_chooses_the_next_to_do() {
        QFETCH(Entries, entries);
        QFETCH(QString, finished);
        QFETCH(bool, reversed);
        QFETCH(QString, next);
        QFETCH(bool, all_done);
        open(entries);
        QSortFilterProxyModel shown;
        if (reversed) {
            // The proxy sorts a view of the list and leaves the model's own order as it is; the
            // workflow has to follow the rows of the proxy.
            shown.setSourceModel(_list.get());
            shown.sort(DictationListModel::NAME, Qt::DescendingOrder);
            _workflow->set_shown_order(&shown);
        }
        // finish_and_next() acts on the loaded dictation, so the pick must be through before it is
        // called. The spies come after it to leave its signals out.
        _workflow->pick(path_of(finished));
        settle();
        QCOMPARE(_workflow->loaded(), path_of(finished));
        QSignalSpy chosen(_workflow.get(), &DictationWorkflow::next_chosen);
        QSignalSpy nothing(_workflow.get(), &DictationWorkflow::nothing_to_do);
        QSignalSpy saved(_workflow.get(), &DictationWorkflow::finish_saved);

        _workflow->finish_and_next();
        settle();

        QCOMPARE(saved.size(), 1);
        QCOMPARE(stored(finished)->status, DictationStatus::DONE);
        // Exactly one of the two signals is expected, so the typist is never both sent on and told
        // that nothing is left.
        if (next.isEmpty()) {
            QCOMPARE(chosen.size(), 0);
            QCOMPARE(nothing.size(), 1);
            QCOMPARE(nothing[0].at(0).toBool(), all_done);
        } else {
            QCOMPARE(nothing.size(), 0);
            QCOMPARE(chosen.size(), 1);
            QCOMPARE(chosen[0].at(0).toString(), path_of(next));
        }
    }

    void finish_of_a_dictation_gone_from_the_list_is_refused() {
        open({});
        _workflow->pick(path_of(QStringLiteral("a.wav")));
        settle();
        // Only the row leaves the model; the audio file stays on disk and the workflow keeps the
        // record it loaded. That is why finishing is refused with the file's name while
        // loaded_record() still answers.
        QVERIFY(_list->remove(path_of(QStringLiteral("a.wav"))));
        QSignalSpy refused(_workflow.get(), &DictationWorkflow::finish_refused);
        QSignalSpy saved(_workflow.get(), &DictationWorkflow::finish_saved);
        _workflow->finish_and_next();
        settle();
        QCOMPARE(refused.size(), 1);
        QCOMPARE(refused[0].at(0).toString(), QStringLiteral("a.wav"));
        QCOMPARE(saved.size(), 0);
        // It still plays, as it was picked.
        QVERIFY(!_workflow->loaded_listed());
        QCOMPARE(_workflow->loaded_record()->filename(), QStringLiteral("a.wav"));
    }

    // Commands given while a pick is under way act on it once it is taken, and are dropped
    // when it is not.
    void commands_wait_for_the_pick_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<int>("run");
        QTest::newRow("taken") << QStringLiteral("Ouvrir quand même") << 1;
        QTest::newRow("not taken") << QStringLiteral("Annuler") << 0;
    }
    void commands_wait_for_the_pick() {
        QFETCH(QString, answer);
        QFETCH(int, run);
        open({{QStringLiteral("b.wav"), {DictationStatus::IN_PROGRESS, QStringLiteral("Alice")}}});
        int ran = 0;
        _workflow->pick(path_of(QStringLiteral("b.wav")));
        // Given before settle(), so before the question has even been asked. It must wait both for
        // the job and for the answer, which the count of 0 shows while the box is open.
        _workflow->after_pick([&ran] { ++ran; });
        settle();
        QVERIFY(_workflow->pick_waiting());
        QCOMPARE(ran, 0);
        _prompter->answer_held(answer);
        // Checked without settle(): the waiting command runs, or is dropped, during the answer
        // itself and not after the list file is written.
        QCOMPARE(ran, run);
        QVERIFY(!_workflow->pick_waiting());
        // With no pick waiting a command runs at once, so the count goes from 1 to 2, or from 0 to
        // 1 after a refusal. The second case also shows that the dropped command does not come
        // back.
        _workflow->after_pick([&ran] { ++ran; });
        QCOMPARE(ran, run + 1);
        // Lets the job of a take-over end before cleanup() removes the folder.
        settle();
    }

    void steps_wrap_around_data() {
        QTest::addColumn<int>("current"); // -1: no current row
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("target");
        QTest::newRow("next") << 0 << 3 << true << 1;
        QTest::newRow("next after the last") << 2 << 3 << true << 0;
        QTest::newRow("next without a current row") << -1 << 3 << true << 0;
        QTest::newRow("previous") << 2 << 3 << false << 1;
        QTest::newRow("previous before the first") << 0 << 3 << false << 2;
        QTest::newRow("previous without a current row") << -1 << 3 << false << 2;
        // A current row beyond the end counts as none: from 5 of 3 rows, going back lands on the
        // last row, 2, and not on 4.
        QTest::newRow("previous from a row gone") << 5 << 3 << false << 2;
        QTest::newRow("the only row, next") << 0 << 1 << true << 0;
        // With no rows the target is -1 both ways, so a caller must check for it before using the
        // result as a row.
        QTest::newRow("no rows, next") << -1 << 0 << true << -1;
        QTest::newRow("no rows, previous") << -1 << 0 << false << -1;
    }
    void steps_wrap_around() {
        QFETCH(int, current);
        QFETCH(int, rows);
        QFETCH(bool, forward);
        QFETCH(int, target);
        QCOMPARE(DictationWorkflow::step_target(current, rows, forward), target);
    }

    void the_taker_is_the_author_or_the_user() {
        QCOMPARE(_workflow->taker(), QStringLiteral("Bruno"));
        // An author of blanks alone counts as not set, and the change shows at the next call of
        // taker(). The name of the user depends on the machine, so only its "@" is checked.
        QVERIFY(_settings->set("general.author", "  "));
        QVERIFY(_workflow->taker().contains(QLatin1Char('@')));
    }
};

// Runs the tests on a QCoreApplication, which gives settle() its event loop without needing a
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TestDictationWorkflow)
#include "tst_dictation_workflow.moc"
