// The folder session without a window: opening a folder with and without a list file, a
// list file that cannot be read and its backup at the next save, a folder that cannot be
// listed, saving, and the recent folders.
#include "dictation/core/dictation_list_model.h"
#include "dictation/core/folder_session.h"
#include "dictation/core/list_file.h"
#include "dictation/core/shared_list_store.h"
#include "settings/app_settings.h"
#include "settings/recent_folders.h"
#include "support/test_files.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace orvalis;

// Runs the folder session against real files in a temporary folder made anew for each run of a
// test. A test lays out fake audio files, and sometimes a list file, opens the folder, then
// compares the returned result, the signals, the records and the bytes on disk. Records arrive
// through files_loaded, or through a list model once one is given to the session. A second
// SharedListStore on the same list file plays another window. The calls ending in `_later`, and
// look_then, answer through a callback, so those tests must wait before they check anything.
Q_DECLARE_METATYPE(orvalis::DictationList)

namespace {

using test::read_file;

// Replaces what the file held, and closes it on return, so a session opened next reads the full
// bytes. A failed check in here leaves this helper but not the test that called it, which goes on
// with the failure recorded.
void write_file(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Keeps the order of the list, so a comparison with these names checks the order of the records as
// well as their presence.
QStringList names(const DictationList& files) {
    QStringList out;
    for (const auto& file : files)
        out << file->filename();
    return out;
}

} // namespace

// Qt Test calls init before and cleanup after each test, and again for each row of a table, so no
// folder, setting or session passes from one case to the next.
class TestFolderSession : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;
    std::unique_ptr<AppSettings> _settings;
    // Declared after the settings, which it goes on reading after its construction: a later change
    // of author shows in the next record it makes.
    std::unique_ptr<FolderSession> _session;
    DictationList _loaded; // what the last files_loaded carried

    // Returns the path of a folder under the temporary one, with each named file holding the same
    // four bytes. That is enough for a listing, which goes by the extension: c.txt has the same
    // content as b.wav and is left out.
    QString folder(const QString& name, const QStringList& files = {}) const {
        const QString path = _dir->filePath(name);
        QDir().mkpath(path);
        for (const QString& file : files)
            write_file(QDir(path).filePath(file), "RIFF");
        return path;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        // The settings file lies beside the test folders, not inside one, so it does not turn up
        // in their listings.
        _settings = std::make_unique<AppSettings>(_dir->filePath(QStringLiteral("settings.json")));
        QVERIFY(_settings->set("general.author", "Claire Dubois"));
        _session = std::make_unique<FolderSession>(*_settings);
        _loaded.clear();
        // Connected before a test can open anything, so the first load is caught too. The copied
        // list holds pointers: its records are the ones the signal carried, not duplicates.
        connect(_session.get(), &FolderSession::files_loaded, this,
                [this](const DictationList& files) { _loaded = files; });
    }
    void cleanup() {
        // The session goes first because it uses the settings, and the folder last because the
        // settings file lives in it.
        _session.reset();
        _settings.reset();
        _dir.reset();
    }

    void folder_without_list_lists_its_audio_files() {
        const QString dir = folder(QStringLiteral("Dictées"),
                                   {QStringLiteral("b.wav"), QStringLiteral("A.MP3"),
                                    QStringLiteral("c.txt"), QStringLiteral(".notes.mp3")});
        QSignalSpy listed(_session.get(), &FolderSession::folder_listed);
        QSignalSpy failed(_session.get(), &FolderSession::load_failed);

        // The trailing "/." checks that the path is tidied before it is used: the result, the
        // signal and the recent folders must all show the plain one, or one folder could be known
        // under two names.
        const FolderSession::Opened opened = _session->open(dir + QStringLiteral("/."));

        QVERIFY(opened.listed);
        QVERIFY(opened.recent_saved);
        QCOMPARE(opened.folder, dir);
        QCOMPARE(listed.count(), 1);
        QCOMPARE(listed.first().at(0).toString(), dir);
        QCOMPARE(failed.count(), 0);
        // The extension counts whatever its case, and a hidden audio file is listed like the
        // others.
        QCOMPARE(names(_loaded), QStringList({".notes.mp3", "A.MP3", "b.wav"}));
        for (const auto& file : _loaded) {
            QCOMPARE(file->author, QStringLiteral("Claire Dubois"));
            QCOMPARE(file->status, DictationStatus::TODO);
        }
        QCOMPARE(_session->folder(), dir);
        QCOMPARE(_session->list_path(), dir + QStringLiteral("/.orvalis.json"));
        QVERIFY(!_session->list_unreadable());
        // Listing writes nothing.
        QVERIFY(!QFile::exists(_session->list_path()));
        QCOMPARE(_session->recent_folders(), QStringList{dir});
    }

    // Voice messages and phone recorders' files are listed beside the recorders' own, in
    // the same name order; other media are not.
    void phone_recordings_are_listed() {
        const QString dir = folder(QStringLiteral("Téléphone"),
                                   {QStringLiteral("vocal.opus"), QStringLiteral("appel.amr"),
                                    QStringLiteral("appel.3gp"), QStringLiteral("note.aac"),
                                    QStringLiteral("Memo.AIFF"), QStringLiteral("memo.aif"),
                                    QStringLiteral("message.wma"), QStringLiteral("b.wav"),
                                    QStringLiteral("clip.webm"), QStringLiteral("liste.m3u8")});
        const FolderSession::Opened opened = _session->open(dir);
        QVERIFY(opened.listed);
        // Capitals sort before small letters, so Memo.AIFF comes ahead of appel.3gp and far from
        // memo.aif. The .webm and .m3u8 files are the two left out.
        QCOMPARE(names(_loaded),
                 QStringList({"Memo.AIFF", "appel.3gp", "appel.amr", "b.wav", "memo.aif",
                              "message.wma", "note.aac", "vocal.opus"}));
    }

    void list_file_is_the_account_of_the_folder() {
        const QString dir =
            folder(QStringLiteral("f"), {QStringLiteral("a.wav"), QStringLiteral("new.wav")});
        const QByteArray list = "[{\"path\": \"" + dir.toUtf8() +
                                "/a.wav\", \"created\": \"2025-03-14T09:26:53\", \"status\": "
                                "\"DONE\"}, {\"path\": \"" +
                                dir.toUtf8() +
                                "/gone.wav\", \"created\": \"2025-03-14T09:26:53\"}]";
        write_file(dir + QStringLiteral("/.orvalis.json"), list);

        QVERIFY(_session->open(dir).listed);

        // Two files differ between list and disk, and both are absent here: new.wav is in the
        // folder but has no entry, gone.wav has an entry but no file.
        QCOMPARE(names(_loaded), QStringList{QStringLiteral("a.wav")});
        QCOMPARE(_loaded.front()->status, DictationStatus::DONE);
        QVERIFY(!_session->list_unreadable());
    }

    // Temporary files of saves killed part-way go when the folder is opened; nothing else
    // does: not a fresh one (a save under way), nor another name, nor a link.
    void stale_temporary_files_go_at_the_opening() {
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        // The age is set after the content, since writing would make the file fresh again. The
        // second opening is ReadWrite because WriteOnly alone would empty the file, and Qt needs
        // it open to change its time.
        const auto make = [&](const QString& name, bool aged) {
            const QString path = QDir(dir).filePath(name);
            write_file(path, "[");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            if (aged)
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
        };
        // The one file that must go: the list's name, a suffix of six characters, and an hour of
        // age. Each of the others misses one point: Fresh1 is new, "illisible" has nine
        // characters, Ab12c five, and notes.json is another name.
        make(QStringLiteral(".orvalis.json.Ab12cD"), true);
        make(QStringLiteral(".orvalis.json.Fresh1"), false);
        make(QStringLiteral(".orvalis.json.illisible"), true);
        make(QStringLiteral(".orvalis.json.Ab12c"), true);
        make(QStringLiteral("notes.json.Ab12cD"), true);
        make(QStringLiteral("cible"), true);
        // The target is an hour old, so a check that followed the link would take it for a stale
        // file.
        QVERIFY(QFile::link(QDir(dir).filePath(QStringLiteral("cible")),
                            QDir(dir).filePath(QStringLiteral(".orvalis.json.Lien12"))));
        QVERIFY(_session->open(dir).listed);
        // The System filter also shows links whose target is gone, so a link left behind by a
        // deleted target would still be listed.
        QStringList left = QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::System);
        left.sort();
        QCOMPARE(left,
                 (QStringList{".orvalis.json.Ab12c", ".orvalis.json.Fresh1", ".orvalis.json.Lien12",
                              ".orvalis.json.illisible", "a.wav", "cible", "notes.json.Ab12cD"}));
    }

    // Entries this version cannot read are counted once, at the opening.
    void unread_entries_are_counted() {
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        // The closing brace is left off so that each use can add its own members before it.
        const QByteArray entry =
            "{\"path\": \"" + dir.toUtf8() + "/a.wav\", \"created\": \"2025-03-14\"";
        // Three entries start alike. The first is read; the second has a status the reader does
        // not know and the third gives its path twice, which makes the two unread ones.
        write_file(dir + QStringLiteral("/.orvalis.json"),
                   "[" + entry + "}, " + entry + ", \"status\": \"ARCHIVED\"}, " + entry +
                       ", \"path\": \"" + dir.toUtf8() + "/b.wav\"}]");
        const FolderSession::Opened opened = _session->open(dir);
        QVERIFY(opened.listed);
        QCOMPARE(opened.unread_entries, 2);
        QCOMPARE(names(_loaded), QStringList{QStringLiteral("a.wav")});
    }

    // The folder's listing stands in for a look at each file it holds: a link that leads
    // nowhere is still gone, and files elsewhere are still looked at.
    void list_entries_are_checked_against_the_folder() {
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        const QString other = folder(QStringLiteral("ailleurs"), {QStringLiteral("b.wav")});
        // The target does not exist: the link's name appears in the folder although there is
        // nothing behind it to play.
        QVERIFY(QFile::link(dir + QStringLiteral("/nulle-part.wav"),
                            dir + QStringLiteral("/lien.wav")));
        QVERIFY(QFile::link(dir + QStringLiteral("/a.wav"), dir + QStringLiteral("/vers-a.wav")));
        QByteArray list = "[";
        // Six entries for three records: lien.wav and absent.wav lead to no file, and "/./a.wav"
        // is the first entry again under another spelling.
        for (const QString& path :
             {dir + QStringLiteral("/a.wav"), dir + QStringLiteral("/lien.wav"),
              dir + QStringLiteral("/vers-a.wav"), other + QStringLiteral("/b.wav"),
              other + QStringLiteral("/absent.wav"), dir + QStringLiteral("/./a.wav")})
            list += "{\"path\": \"" + path.toUtf8() + "\", \"created\": \"2025-03-14\"},";
        // Each entry ended with a comma, and JSON allows none before the closing bracket.
        list.chop(1);
        write_file(dir + QStringLiteral("/.orvalis.json"), list + "]");

        QVERIFY(_session->open(dir).listed);
        // The order is that of the list file, not of the names: b.wav comes last.
        QCOMPARE(names(_loaded), QStringList({"a.wav", "vers-a.wav", "b.wav"}));
        QCOMPARE(_loaded[2]->path, other + QStringLiteral("/b.wav"));
    }

    void moved_folder_keeps_its_entries() {
        const QString dir = folder(QStringLiteral("déplacé"), {QStringLiteral("a.wav")});
        // The stored path leads nowhere, but a file of the same name lies beside the list. The
        // entry is tied to that file, with its path rewritten and its status kept.
        write_file(dir + QStringLiteral("/.orvalis.json"),
                   "[{\"path\": \"/ancien/endroit/a.wav\", \"created\": "
                   "\"2025-03-14T09:26:53\", \"status\": \"SUSPENDED\"}]");
        QVERIFY(_session->open(dir).listed);
        QCOMPARE(_loaded.size(), std::size_t(1));
        QCOMPARE(_loaded.front()->path, dir + QStringLiteral("/a.wav"));
        QCOMPARE(_loaded.front()->status, DictationStatus::SUSPENDED);
    }

    // Three ways to be unreadable: no JSON at all, sound JSON of the wrong kind, and a list that
    // stops in the middle of an entry.
    void unreadable_list_is_kept_at_the_next_save_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("not JSON") << QByteArray("pas du JSON");
        QTest::newRow("not an array") << QByteArray("{\"path\": \"x\"}");
        QTest::newRow("cut short") << QByteArray("[{\"path\": ");
    }
    void unreadable_list_is_kept_at_the_next_save() {
        QFETCH(QByteArray, bytes);
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        const QString list = dir + QStringLiteral("/.orvalis.json");
        write_file(list, bytes);
        QSignalSpy failed(_session.get(), &FolderSession::load_failed);

        // The opening still counts as listed: the folder could be read, and the failure of its
        // list is told apart, through load_failed.
        QVERIFY(_session->open(dir).listed);

        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.first().at(0).toString(), list);
        QVERIFY(!failed.first().at(1).toString().isEmpty());
        // The third argument names the backup to come; the file itself is made at the next save.
        QCOMPARE(failed.first().at(2).toString(), list + QStringLiteral(".illisible"));
        QVERIFY(_session->list_unreadable());
        // The folder's audio files stand in for the list.
        QCOMPARE(names(_loaded), QStringList{QStringLiteral("a.wav")});
        QCOMPARE(read_file(list), bytes); // nothing written on reading

        // This save replaces a file whose content was not understood, so the old bytes must first
        // be found whole under the backup name, and the list then holds what encode gives for the
        // records.
        const FolderSession::Saved saved = _session->save(_loaded);
        QCOMPARE(saved.outcome, FolderSession::SaveOutcome::Saved);
        QCOMPARE(saved.backup, list + QStringLiteral(".illisible"));
        QCOMPARE(read_file(saved.backup), bytes);
        QCOMPARE(read_file(list), ListFile::encode(_loaded));
        QVERIFY(!_session->list_unreadable());

        // Once replaced, the list is readable: no second backup.
        const FolderSession::Saved again = _session->save(_loaded);
        QCOMPARE(again.outcome, FolderSession::SaveOutcome::Saved);
        QVERIFY(again.backup.isEmpty());
        QVERIFY(!QFile::exists(list + QStringLiteral(".illisible-2")));
    }

    void reading_again_after_a_failure_keeps_the_backup_rule() {
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        const QString list = dir + QStringLiteral("/.orvalis.json");
        write_file(list, "[");
        QVERIFY(_session->open(dir).listed);
        QVERIFY(_session->list_unreadable());
        QSignalSpy failed(_session.get(), &FolderSession::load_failed);
        // A second failure must be told again and must leave the mark in place: it is what makes
        // the next save put the unreadable bytes aside.
        _session->read_list();
        QCOMPARE(failed.count(), 1);
        QVERIFY(_session->list_unreadable());
    }

    // The stand-ins of an unreadable list are the base: a readable list another window
    // saved over it gives them its values instead of being overwritten by them.
    void list_saved_over_an_unreadable_one_reaches_the_stand_ins() {
        const QString dir =
            folder(QStringLiteral("f"), {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
        const QString list = dir + QStringLiteral("/.orvalis.json");
        write_file(list, "[");
        QVERIFY(_session->open(dir).listed);
        QVERIFY(_session->list_unreadable());
        DictationListModel shown;
        shown.load(_loaded);
        _session->set_list(&shown);
        // What a merge brings in is seen in the model, so the test takes its records from there
        // again before it looks at them or saves them.
        connect(_session.get(), &FolderSession::list_merged, this,
                [this, &shown] { _loaded = shown.snapshot(); });
        QSignalSpy elsewhere(_session.get(), &FolderSession::updated_elsewhere);
        QVERIFY(!_session->check_now()); // the same unreadable bytes: no change
        const QString own_a = _loaded.front()->path;

        SharedListStore other(list, dir);
        QVERIFY(!other.load().ok);
        // New records rather than shared pointers: setting a status on them must not touch the
        // session's own, or the test would pass without any merge.
        DictationList theirs = {std::make_shared<DictationFile>(*_loaded[0]),
                                std::make_shared<DictationFile>(*_loaded[1])};
        // Given before the status changes, while both windows still hold the same values; the DONE
        // that follows is then a change of the other window's.
        other.start_without_file(theirs);
        theirs[0]->status = DictationStatus::DONE;
        const SharedListStore::SaveResult written = other.save(theirs);
        QVERIFY(written.ok);
        // The other window has put the unreadable bytes aside, which is why the session's own save
        // below has no backup to report.
        QCOMPARE(written.backup, list + QStringLiteral(".illisible"));

        QVERIFY(_session->check_now());
        QCOMPARE(elsewhere.count(), 1);
        QVERIFY(!_session->list_unreadable());
        QCOMPARE(_loaded.front()->path, own_a);
        QCOMPARE(_loaded.front()->status, DictationStatus::DONE);
        QCOMPARE(shown.file(own_a)->status, DictationStatus::DONE);

        const FolderSession::Saved saved = _session->save(_loaded);
        QCOMPARE(saved.outcome, FolderSession::SaveOutcome::Saved);
        QVERIFY(saved.backup.isEmpty());
        const auto back = ListFile::read(list, dir);
        QCOMPARE(back.files.size(), std::size_t(2));
        QCOMPARE(back.files.front()->status, DictationStatus::DONE);
    }

    void folder_that_cannot_be_listed_changes_nothing() {
        const QString dir = folder(QStringLiteral("f"), {QStringLiteral("a.wav")});
        QVERIFY(_session->open(dir).listed);
        // Emptied after the good opening, so that records arriving from the failed one would be
        // noticed.
        _loaded.clear();
        QSignalSpy unreadable(_session.get(), &FolderSession::folder_unreadable);
        QSignalSpy listed(_session.get(), &FolderSession::folder_listed);
        const QString missing = _dir->filePath(QStringLiteral("absent"));

        const FolderSession::Opened opened = _session->open(missing);

        QVERIFY(!opened.listed);
        QCOMPARE(unreadable.count(), 1);
        QCOMPARE(unreadable.first().at(0).toString(), missing);
        QVERIFY(!unreadable.first().at(1).toString().isEmpty());
        QCOMPARE(listed.count(), 0);
        QVERIFY(_loaded.empty());
        // The session stays on the folder it had: list path and recent folders are still those of
        // the first opening, and a save would go there.
        QCOMPARE(_session->list_path(), dir + QStringLiteral("/.orvalis.json"));
        QCOMPARE(_session->recent_folders(), QStringList{dir});
    }

    void saving_with_no_folder_writes_nothing() {
        const FolderSession::Saved saved = _session->save({});
        QCOMPARE(saved.outcome, FolderSession::SaveOutcome::NothingOpen);
        // settings.json comes from init; a list file written without a folder would show up beside
        // it, hidden or not.
        QCOMPARE(QDir(_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{QStringLiteral("settings.json")});
    }

    void failed_write_is_told() {
        const QString dir = folder(QStringLiteral("f"));
        // Opened while nothing stands in the way, so the obstacle made next is met by the save and
        // not by the reading.
        QVERIFY(_session->open(dir).listed);
        // A folder where the list file should be: neither rename nor direct write can work.
        QVERIFY(QDir().mkpath(_session->list_path()));
        const FolderSession::Saved saved = _session->save({});
        QCOMPARE(saved.outcome, FolderSession::SaveOutcome::Failed);
        QVERIFY(!saved.error.isEmpty());
    }

    // A pick through the session is a claim decided in the file on the list thread: the
    // window's record shows the outcome when `then` runs.
    void claim_reaches_the_window_list() {
        const QString dir =
            folder(QStringLiteral("f"), {QStringLiteral("a.wav"), QStringLiteral("b.wav")});
        DictationListModel list;
        // Given before the opening, so the session fills the model itself and its snapshot can be
        // saved straight away.
        _session->set_list(&list);
        QVERIFY(_session->open(dir).listed);
        // Claims are decided in the list file, so there has to be one before either side can
        // claim.
        QVERIFY(_session->save(list.snapshot()).outcome == FolderSession::SaveOutcome::Saved);
        SharedListStore other(_session->list_path(), dir);
        ListFile::ReadResult read = other.load();
        QVERIFY(read.ok);
        // "Autre" takes a.wav in the file alone; the window's model still shows it free when it
        // makes its own claim.
        QCOMPARE(other.claim(read.files, read.files[0], QStringLiteral("Autre")).outcome,
                 SharedListStore::Claim::Outcome::Claimed);

        std::vector<FolderSession::Claimed> told;
        const auto tell = [&told](const FolderSession::Claimed& claimed) {
            told.push_back(claimed);
        };
        const QString a = list.path_at(0);
        const QString b = list.path_at(1);
        // Both claims are asked for without waiting in between, and the answers are expected in
        // that same order: a.wav is refused because it is held, b.wav is granted.
        _session->claim_later(a, QStringLiteral("Moi"), SharedListStore::ClaimMode::IfFree, tell);
        _session->claim_later(b, QStringLiteral("Moi"), SharedListStore::ClaimMode::IfFree, tell);
        // Keeps the event loop turning until both answers are in; nothing below would hold before
        // that.
        QTRY_COMPARE(told.size(), std::size_t(2));
        QCOMPARE(told[0].outcome, FolderSession::ClaimOutcome::Held);
        QCOMPARE(told[0].holder, QStringLiteral("Autre"));
        QVERIFY(told[0].holder_seen_ms.has_value());
        // A refused claim still teaches the window something: its record now names the holder it
        // did not know of.
        QCOMPARE(list.file(a)->taken_by, QStringLiteral("Autre"));
        QCOMPARE(told[1].outcome, FolderSession::ClaimOutcome::Claimed);
        QCOMPARE(list.file(b)->status, DictationStatus::IN_PROGRESS);
        QCOMPARE(list.file(b)->taken_by, QStringLiteral("Moi"));
        const ListFile::ReadResult stored = ListFile::read(_session->list_path(), dir);
        QCOMPARE(stored.files[0]->taken_by, QStringLiteral("Autre"));
        QCOMPARE(stored.files[1]->taken_by, QStringLiteral("Moi"));
    }

    // A job's result counts only for the folder it was given for: once another folder is
    // opened, what the first folder's look, pick, claim or save found reaches neither list
    // and no `then` runs, but the save's, which still wrote (a save is never dropped).
    void job_for_the_folder_before_is_not_taken_data() {
        QTest::addColumn<QString>("job");
        for (const char* job : {"look", "pick", "claim", "save"})
            QTest::newRow(job) << QString::fromLatin1(job);
    }
    void job_for_the_folder_before_is_not_taken() {
        QFETCH(QString, job);
        const QString first = folder(QStringLiteral("a"), {QStringLiteral("x.wav")});
        const QString second = folder(QStringLiteral("b"), {QStringLiteral("y.wav")});
        DictationListModel list;
        _session->set_list(&list);
        QVERIFY(_session->open(first).listed);
        QVERIFY(_session->save(list.snapshot()).outcome == FolderSession::SaveOutcome::Saved);
        // Another window takes the dictation meanwhile: every job would bring that in.
        SharedListStore other(_session->list_path(), first);
        ListFile::ReadResult read = other.load();
        QVERIFY(read.ok);
        QCOMPARE(other.claim(read.files, read.files[0], QStringLiteral("Autre")).outcome,
                 SharedListStore::Claim::Outcome::Claimed);
        // Both paths are noted now, because opening the second folder changes the session's list
        // path and empties the model of the first one's records.
        const QString first_list = _session->list_path();
        const QString x = list.files().front().path;
        int merged = 0;
        connect(_session.get(), &FolderSession::list_merged, this, [&merged] { ++merged; });
        int told = 0;
        if (job == QLatin1String("look")) {
            _session->check_later();
        } else if (job == QLatin1String("pick")) {
            // The condition accepts any path, so it cannot be the reason why the callback does not
            // run.
            _session->look_then(
                x, [](const QString&) { return true; },
                [&told](FolderSession::PickedFile) { ++told; });
        } else if (job == QLatin1String("claim")) {
            _session->claim_later(x, QStringLiteral("Moi"), SharedListStore::ClaimMode::IfFree,
                                  [&told](const FolderSession::Claimed&) { ++told; });
        } else {
            _session->save_later([&told](const FolderSession::Saved& saved) {
                QCOMPARE(saved.outcome, FolderSession::SaveOutcome::Saved);
                ++told;
            });
        }
        // The job has to be still under way when the folder changes; one already finished would
        // prove nothing.
        QVERIFY(_session->jobs_pending() > 0);
        QVERIFY(_session->open(second).listed);
        // Waits up to ten seconds for the jobs to end. The checks below are about things that must
        // not happen, and would pass too early if a job were still running.
        QVERIFY(_session->settle(10000));
        QCOMPARE(merged, 0);
        QCOMPARE(names(list.snapshot()), QStringList{QStringLiteral("y.wav")});
        QVERIFY(!list.contains(x));
        QCOMPARE(told, job == QLatin1String("save") ? 1 : 0);
        // Holds for the save too: the window saved a.wav's folder with x.wav still free in its own
        // records, yet the other window's claim stays in the file.
        const ListFile::ReadResult stored = ListFile::read(first_list, first);
        QCOMPARE(stored.files.front()->taken_by, QStringLiteral("Autre"));
    }

    void recent_folders_follow_the_openings() {
        const QString a = folder(QStringLiteral("a"));
        const QString b = folder(QStringLiteral("b"));
        QVERIFY(_session->open(a).listed);
        QVERIFY(_session->open(b).listed);
        QVERIFY(_session->open(a).listed);
        // Three openings, a, b, a, give two entries: the latest comes first, and a folder opened
        // again moves up instead of appearing twice.
        QCOMPARE(_session->recent_folders(), QStringList({a, b}));
        // Stored at once.
        const auto stored = [this] {
            // Separate settings read from the same path show what is on disk, not what the session
            // has in memory.
            AppSettings reread(_settings->path());
            return RecentFolders(reread).folders();
        };
        QCOMPARE(stored(), QStringList({a, b}));
        QVERIFY(_session->clear_recent());
        QVERIFY(_session->recent_folders().isEmpty());
        QVERIFY(stored().isEmpty());
    }

    void new_record_takes_the_author() {
        const auto file = _session->new_record(QStringLiteral("/x/memo.wav"));
        QCOMPARE(file->path, QStringLiteral("/x/memo.wav"));
        QCOMPARE(file->author, QStringLiteral("Claire Dubois"));
        // A number where a name is expected gives an empty author, not the text "12". The setting
        // is read again for each new record, so no new session is needed.
        QVERIFY(_settings->set("general.author", 12));
        QVERIFY(_session->new_record(QStringLiteral("/x/memo.wav"))->author.isEmpty());
    }

    // The reader sees each new record after the settings' author, from a listing and from
    // an added file; the records of a list file never go through it.
    void recorder_reader_fills_new_records_only() {
        QStringList seen;
        _session->set_recorder_reader([&seen](DictationFile& file) {
            // Noting the author on entry shows the order: the settings' name is already there when
            // the reader runs, and the reader may replace it.
            seen << file.filename() + QLatin1Char('=') + file.author;
            if (file.filename().endsWith(QStringLiteral(".dss")))
                file.author = QStringLiteral("JDUPONT");
        });
        const QString dir = folder(QStringLiteral("scan"), {"a.dss", "b.wav", "notes.txt"});
        QVERIFY(_session->open(dir).listed);
        QCOMPARE(seen, QStringList({"a.dss=Claire Dubois", "b.wav=Claire Dubois"}));
        QCOMPARE(_loaded.at(0)->author, QStringLiteral("JDUPONT"));
        QCOMPARE(_loaded.at(1)->author, QStringLiteral("Claire Dubois"));

        seen.clear();
        // c.dss does not exist on disk: the record is made from the path alone and still goes
        // through the reader.
        QCOMPARE(_session->new_record(QDir(dir).filePath("c.dss"))->author,
                 QStringLiteral("JDUPONT"));
        QCOMPARE(seen, QStringList{"c.dss=Claire Dubois"});

        seen.clear();
        // The save creates the list file, so the next opening takes its records from there instead
        // of from a listing, and the reader must stay silent.
        QCOMPARE(_session->save(_loaded).outcome, FolderSession::SaveOutcome::Saved);
        QVERIFY(_session->open(dir).listed);
        QCOMPARE(_loaded.size(), std::size_t(2));
        QVERIFY(seen.isEmpty());
    }
};

// A QCoreApplication is enough: the callbacks need an event loop but no display.
QTEST_GUILESS_MAIN(TestFolderSession)
#include "tst_dictation_folder_session.moc"
