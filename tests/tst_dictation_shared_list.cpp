// Two windows on one folder, as two sessions of the shared list store in one process: each
// save merges what the other wrote, a check brings the other's changes in without writing,
// and the lock file beside the list lets one save at a time, breaking only dead locks.
#include "dictation/core/change_clock.h"
#include "dictation/core/list_file.h"
#include "dictation/core/list_lock.h"
#include "dictation/core/shared_list_store.h"
#include "support/bind_mounts.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QThread>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif
#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace orvalis;
using test::q;
using test::read_file;
using test::write_file;

namespace {

constexpr char HOLDER_VARIABLE[] = "ORVALIS_LIST_LOCK_HOLDER";

// The child: takes the lock of the list file given and keeps it until it is killed.
int hold_until_killed(const QString& list_path) {
#ifdef Q_OS_LINUX
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
    ListLock lock(list_path);
    if (!lock.lock(0)) {
        std::fprintf(stderr, "%s\n", qPrintable(lock.error()));
        return 2;
    }
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    QThread::sleep(60);
    return 0;
}

constexpr char DRIVER_VARIABLE[] = "ORVALIS_LIST_DRIVER";

// The child that stands for one window on its own computer (its own mount, its own clock
// under faketime): it reads commands, one a line, fields split by tabs, and answers each
// with one line.
//   open FOLDER            -> ok N            (the entries shown)
//   pick NAME TAKER        -> ok              (taken in memory only: its publish failed)
//   status NAME STATUS     -> ok
//   save                   -> ok | failed ERROR
//   check                  -> ok
//   claim NAME TAKER       -> claimed | held WHO SEEN_MS NOW_MS STAMP_MS | gone | failed ERROR
//   list                   -> NAME:STATUS:TAKER ... in list order
int drive_a_window() {
    std::unique_ptr<SharedListStore> store;
    DictationList files;
    QTextStream in(stdin);
    QTextStream out(stdout);
    const auto find = [&](const QString& name) -> std::shared_ptr<DictationFile> {
        for (const auto& file : files) {
            if (file->filename() == name)
                return file;
        }
        return nullptr;
    };
    for (QString line; in.readLineInto(&line);) {
        const QStringList words = line.split(QLatin1Char('\t'));
        const QString& command = words[0];
        QString answer = QStringLiteral("ok");
        if (command == QLatin1String("open")) {
            store = std::make_unique<SharedListStore>(QDir(words[1]).filePath(ListFile::NAME()),
                                                      words[1]);
            store->set_lock_times(ListLock::STALE_MS, 2000);
            ListFile::ReadResult read = store->load();
            files = std::move(read.files);
            answer += QLatin1Char(' ') + QString::number(files.size());
        } else if (command == QLatin1String("pick")) {
            find(words[1])->take(words[2]);
        } else if (command == QLatin1String("status")) {
            find(words[1])->set_status(*status_from_name(words[2].toStdString()));
        } else if (command == QLatin1String("save")) {
            SharedListStore::SaveResult saved = store->save(files);
            if (saved.ok)
                files = std::move(saved.files);
            else
                answer = QStringLiteral("failed ") + saved.error;
        } else if (command == QLatin1String("check")) {
            SharedListStore::CheckResult checked = store->check(files);
            if (checked.changed)
                files = std::move(checked.files);
        } else if (command == QLatin1String("claim")) {
            SharedListStore::Claim claim = store->claim(files, find(words[1]), words[2]);
            if (claim.saved.ok || claim.outcome == SharedListStore::Claim::Outcome::Held)
                files = std::move(claim.saved.files);
            switch (claim.outcome) {
            case SharedListStore::Claim::Outcome::Claimed:
                answer = QStringLiteral("claimed");
                break;
            case SharedListStore::Claim::Outcome::Held: {
                const auto file = find(words[1]);
                answer = QStringLiteral("held\t%1\t%2\t%3\t%4")
                             .arg(claim.holder)
                             .arg(claim.holder_seen_ms.value_or(-1))
                             .arg(QDateTime::currentMSecsSinceEpoch())
                             .arg(file->changed ? file->changed->to_utc_ms() : -1);
                break;
            }
            case SharedListStore::Claim::Outcome::Gone:
                answer = QStringLiteral("gone");
                break;
            case SharedListStore::Claim::Outcome::Failed:
                answer = QStringLiteral("failed ") + claim.saved.error;
                break;
            }
        } else if (command == QLatin1String("list")) {
            QStringList parts;
            for (const auto& file : files)
                parts << file->filename() + QLatin1Char(':') + status_name(file->status) +
                             QLatin1Char(':') + file->taken_by;
            answer = parts.join(QLatin1Char(' '));
        } else {
            answer = QStringLiteral("unknown ") + command;
        }
        out << answer << '\n';
        out.flush();
    }
    return 0;
}

// Sets the members of `overrides` (JSON, quotes written ') on the record itself.
void edit(DictationFile& file, const char* overrides) {
    Json dict = file.to_dict();
    dict.update(Json::parse(q(overrides).toStdString()));
    file = *DictationFile::from_dict(dict);
}

// "a.wav:IN_PROGRESS b.wav:TODO": each record's name and status, in list order.
QString summary(const DictationList& files) {
    QStringList parts;
    for (const auto& file : files)
        parts << file->filename() + QLatin1Char(':') + status_name(file->status);
    return parts.join(QLatin1Char(' '));
}

// A window of another computer: the driver child, its clock moved by `skew` ("+60s",
// "-90s"; empty for this computer's clock) through faketime.
class OtherWindow {
public:
    bool start(const QString& skew, QString* error) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(DRIVER_VARIABLE), QStringLiteral("1"));
        // libfaketime is preloaded ahead of AddressSanitizer's runtime, which would refuse to
        // start in a sanitized build.
        const QString asan = env.value(QStringLiteral("ASAN_OPTIONS"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   asan + (asan.isEmpty() ? QString() : QStringLiteral(":")) +
                       QStringLiteral("verify_asan_link_order=0"));
        _process.setProcessEnvironment(env);
        if (skew.isEmpty()) {
            _process.start(QCoreApplication::applicationFilePath(), {});
        } else {
            if (QStandardPaths::findExecutable(QStringLiteral("faketime")).isEmpty()) {
                *error = QStringLiteral("faketime is not installed");
                return false;
            }
            _process.start(QStringLiteral("faketime"),
                           {QStringLiteral("-f"), skew, QCoreApplication::applicationFilePath()});
        }
        if (!_process.waitForStarted(20000)) {
            *error = _process.errorString();
            return false;
        }
        return true;
    }
    QString ask(const QStringList& words) {
        _process.write((words.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
        while (!_process.canReadLine()) {
            if (!_process.waitForReadyRead(20000))
                return QStringLiteral("no answer: ") +
                       QString::fromLocal8Bit(_process.readAllStandardError());
        }
        return QString::fromUtf8(_process.readLine()).trimmed();
    }
    ~OtherWindow() {
        _process.closeWriteChannel();
        if (!_process.waitForFinished(5000))
            _process.kill();
        _process.waitForFinished(5000);
    }

private:
    QProcess _process;
};

} // namespace

class TestSharedList : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    QString path(const QString& name) const { return _dir->filePath(name); }
    QString list_path() const { return path(ListFile::NAME()); }

    // One window on the folder: its store and its dictation list.
    struct Session {
        SharedListStore store;
        DictationList files;

        Session(const QString& list, const QString& folder) : store(list, folder) {
            // A busy lock fails at once: no test waits.
            store.set_lock_times(ListLock::STALE_MS, 0);
        }
        std::shared_ptr<DictationFile> operator[](const char* name) const {
            for (const auto& file : files) {
                if (file->filename() == QLatin1String(name))
                    return file;
            }
            return nullptr;
        }
        void remove(const char* name) {
            files.erase(std::find(files.begin(), files.end(), (*this)[name]));
        }
        bool save() {
            SharedListStore::SaveResult result = store.save(files);
            if (result.ok)
                files = std::move(result.files);
            return result.ok;
        }
        bool check() {
            SharedListStore::CheckResult result = store.check(files);
            if (result.changed)
                files = std::move(result.files);
            return result.changed;
        }
    };

    std::unique_ptr<Session> open(const QString& folder = {}) {
        const QString at = folder.isEmpty() ? _dir->path() : folder;
        auto session = std::make_unique<Session>(QDir(at).filePath(ListFile::NAME()), at);
        ListFile::ReadResult result = session->store.load();
        if (!result.ok)
            qFatal("the list cannot be read: %s", qPrintable(result.error));
        session->files = std::move(result.files);
        return session;
    }

    DictationList on_disk() const { return ListFile::read(list_path(), _dir->path()).files; }

    DictationList scan() const {
        DictationList files;
        for (const char* name : {"a.wav", "b.wav", "c.wav"})
            files.push_back(std::make_shared<DictationFile>(path(QString::fromLatin1(name))));
        return files;
    }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
        for (const char* name : {"a.wav", "b.wav", "c.wav", "d.wav"})
            QVERIFY(write_file(path(QString::fromLatin1(name)), "RIFF"));
        QString error;
        QVERIFY2(ListFile::write(list_path(), scan(), &error), qPrintable(error));
    }

    void two_picks_keep_both() {
        auto a = open();
        auto b = open();
        (*a)["a.wav"]->status = DictationStatus::IN_PROGRESS;
        QVERIFY(a->save());
        (*b)["b.wav"]->status = DictationStatus::IN_PROGRESS;
        const SharedListStore::SaveResult result = b->store.save(b->files);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(result.merged);
        QCOMPARE(summary(on_disk()),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:IN_PROGRESS c.wav:TODO"));
        // The second window now shows the first one's pick too.
        QCOMPARE(summary(result.files),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:IN_PROGRESS c.wav:TODO"));
    }

    void two_picks_in_a_folder_scanned_by_both() {
        QVERIFY(QFile::remove(list_path()));
        Session a(list_path(), _dir->path());
        Session b(list_path(), _dir->path());
        a.files = scan();
        a.store.start_without_file(a.files);
        b.files = scan(); // made later: other creation times
        b.store.start_without_file(b.files);
        a["a.wav"]->status = DictationStatus::IN_PROGRESS;
        QVERIFY(a.save());
        b["b.wav"]->status = DictationStatus::IN_PROGRESS;
        QVERIFY(b.save());
        QCOMPARE(summary(on_disk()),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:IN_PROGRESS c.wav:TODO"));
    }

    void one_entry_edited_on_both_sides_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("expected");
        QTest::newRow("different fields") << "{'notes': 'à relire'}"
                                          << "{'status': 'DONE'}"
                                          << "{'notes': 'à relire', 'status': 'DONE'}";
        QTest::newRow("same field: the later save wins") << "{'status': 'SUSPENDED'}"
                                                         << "{'status': 'DONE'}"
                                                         << "{'status': 'DONE'}";
        QTest::newRow("same field, same value") << "{'notes': 'urgent'}"
                                                << "{'notes': 'urgent'}"
                                                << "{'notes': 'urgent'}";
        QTest::newRow("completion and author")
            << "{'completed': '2025-03-15T10:00:00', 'status': 'DONE'}"
            << "{'author': 'Me Roy'}"
            << "{'completed': '2025-03-15T10:00:00', 'status': 'DONE', 'author': 'Me Roy'}";
    }
    void one_entry_edited_on_both_sides() {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, expected);
        auto a = open();
        auto b = open();
        auto wanted = std::make_shared<DictationFile>(*(*a)["c.wav"]);
        edit(*wanted, qPrintable(expected));
        edit(*(*a)["c.wav"], qPrintable(first));
        QVERIFY(a->save());
        edit(*(*b)["c.wav"], qPrintable(second));
        QVERIFY(b->save());
        QCOMPARE(*(*b)["c.wav"], *wanted);
        const DictationList disk = on_disk();
        QCOMPARE(disk.size(), std::size_t(3));
        QCOMPARE(*disk[2], *wanted);
        // The first window sees the same at its next look (no change when both wrote it).
        a->check();
        QCOMPARE(*(*a)["c.wav"], *wanted);
    }

    void removals_data() {
        QTest::addColumn<bool>("first_removes");
        QTest::addColumn<bool>("other_edits");
        QTest::addColumn<QString>("expected");
        QTest::newRow("removed first, untouched by the second")
            << true << false << "a.wav:TODO b.wav:IN_PROGRESS";
        QTest::newRow("removed first, then changed by the second")
            << true << true << "a.wav:TODO b.wav:IN_PROGRESS c.wav:DONE";
        QTest::newRow("removed by the second, untouched by the first")
            << false << false << "a.wav:TODO b.wav:IN_PROGRESS";
        QTest::newRow("removed by the second after the first changed it")
            << false << true << "a.wav:TODO b.wav:IN_PROGRESS c.wav:DONE";
    }
    void removals() {
        QFETCH(bool, first_removes);
        QFETCH(bool, other_edits);
        QFETCH(QString, expected);
        auto a = open();
        auto b = open();
        Session& remover = first_removes ? *a : *b;
        Session& editor = first_removes ? *b : *a;
        remover.remove("c.wav");
        if (other_edits)
            editor["c.wav"]->status = DictationStatus::DONE;
        (*b)["b.wav"]->status = DictationStatus::IN_PROGRESS;
        QVERIFY(a->save());
        QVERIFY(b->save());
        QCOMPARE(summary(on_disk()), expected);
        QCOMPARE(summary(b->files), expected);
    }

    void entry_added_on_the_other_side() {
        auto a = open();
        auto b = open();
        a->files.push_back(std::make_shared<DictationFile>(path(QStringLiteral("d.wav"))));
        QVERIFY(a->save());
        (*b)["b.wav"]->status = DictationStatus::IN_PROGRESS;
        b->files.insert(b->files.begin(), b->files.back()); // b's own order: c a b
        b->files.pop_back();
        QVERIFY(b->save());
        const QString expected =
            QStringLiteral("c.wav:TODO a.wav:TODO b.wav:IN_PROGRESS d.wav:TODO");
        QCOMPARE(summary(on_disk()), expected);
        QCOMPARE(summary(b->files), expected);
    }

    void check_brings_in_the_other_side_and_keeps_unsaved_changes() {
        auto a = open();
        auto b = open();
        const auto played = (*b)["c.wav"];
        played->status = DictationStatus::IN_PROGRESS; // picked, not saved
        b->remove("b.wav");                            // removed, not saved
        QVERIFY(!b->check());

        (*a)["a.wav"]->status = DictationStatus::IN_PROGRESS;
        (*a)["c.wav"]->notes = QStringLiteral("dossier Martin");
        QVERIFY(a->save());
        const QByteArray written = read_file(list_path());

        QVERIFY(b->check());
        QCOMPARE(summary(b->files), QStringLiteral("a.wav:IN_PROGRESS c.wav:IN_PROGRESS"));
        // The row being played is the same record, with the other side's note merged in.
        QCOMPARE(b->files[1], played);
        QCOMPARE(played->notes, QStringLiteral("dossier Martin"));
        QCOMPARE(read_file(list_path()), written);
        QVERIFY(!b->check());

        // What b had not saved is still its own change at its next save.
        QVERIFY(b->save());
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:IN_PROGRESS c.wav:IN_PROGRESS"));
        QCOMPARE(on_disk()[1]->notes, QStringLiteral("dossier Martin"));
    }

    void own_save_is_no_change() {
        auto a = open();
        (*a)["a.wav"]->status = DictationStatus::DONE;
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QVERIFY(result.ok);
        QVERIFY(!result.merged);
        a->files = result.files;
        QVERIFY(!a->check());
        QCOMPARE(a->store.signature().bytes.isEmpty(), false);
    }

    void lock_of_a_dead_process_is_broken() {
        QProcess holder;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(HOLDER_VARIABLE), list_path());
        holder.setProcessEnvironment(env);
        holder.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY2(holder.waitForReadyRead(20000), qPrintable(holder.readAllStandardError()));
        QCOMPARE(holder.readAllStandardOutput(), QByteArray("locked\n"));
        holder.kill();
        QVERIFY(holder.waitForFinished(20000));
        QVERIFY(QFile::exists(ListLock::path_for(list_path())));

        auto a = open();
        (*a)["a.wav"]->status = DictationStatus::DONE;
        QVERIFY(a->save());
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:TODO c.wav:TODO"));
        QVERIFY(!QFile::exists(ListLock::path_for(list_path())));
    }

    void lock_of_another_host_data() {
        QTest::addColumn<int>("file_age_s");
        QTest::addColumn<int>("seen_for_s");
        QTest::addColumn<bool>("broken");
        QTest::newRow("fresh, just seen") << 0 << 0 << false;
        QTest::newRow("seen unchanged 9 s") << 0 << 9 << false;
        QTest::newRow("seen unchanged 11 s") << 0 << 11 << true;
        // The file's time is another computer's clock: it tells nothing here.
        QTest::newRow("two days old by its time, just seen") << 2 * 86400 << 0 << false;
        QTest::newRow("a minute ahead by its time, seen 11 s") << -60 << 11 << true;
    }
    void lock_of_another_host() {
        QFETCH(int, file_age_s);
        QFETCH(int, seen_for_s);
        QFETCH(bool, broken);
        // Its holder cannot be asked whether it lives: only how long it stands unchanged.
        const QString lock_path = ListLock::path_for(list_path());
        QVERIFY(write_file(lock_path, "4242\norvalis\nposte-voisin\n"));
        QFile lock_file(lock_path);
        QVERIFY(lock_file.open(QIODevice::ReadWrite));
        QVERIFY(lock_file.setFileTime(QDateTime::currentDateTime().addSecs(-file_age_s),
                                      QFileDevice::FileModificationTime));
        lock_file.close();

        auto a = open();
        qint64 now_ms = 1000000;
        a->store.set_steady_clock([&now_ms] { return now_ms; });
        (*a)["a.wav"]->status = DictationStatus::DONE;
        const QByteArray before = read_file(list_path());
        QVERIFY(!a->store.check(a->files).changed); // the first sight
        now_ms += seen_for_s * 1000;
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QCOMPARE(result.ok, broken);
        if (broken) {
            QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:TODO c.wav:TODO"));
            QVERIFY(!QFile::exists(lock_path));
        } else {
            QVERIFY(result.error.contains(QStringLiteral("poste-voisin")));
            QCOMPARE(read_file(list_path()), before);
            QVERIFY(QFile::exists(lock_path));
        }
    }

    // A lock that is not a regular file is never read through nor waited on: it is judged by
    // what can be seen of it, and the message says what to do.
    void lock_that_is_not_a_file_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("seen_for_s");
        QTest::addColumn<bool>("broken");
        QTest::newRow("link to a file elsewhere, just seen")
            << QStringLiteral("link") << 0 << false;
        QTest::newRow("link to a file elsewhere, 11 s") << QStringLiteral("link") << 11 << true;
        QTest::newRow("link to a pipe, just seen") << QStringLiteral("pipe") << 0 << false;
        QTest::newRow("link to a pipe, 11 s") << QStringLiteral("pipe") << 11 << true;
        QTest::newRow("folder, just seen") << QStringLiteral("folder") << 0 << false;
        QTest::newRow("folder, 11 s") << QStringLiteral("folder") << 11 << true;
    }
    void lock_that_is_not_a_file() {
        QFETCH(QString, kind);
        QFETCH(int, seen_for_s);
        QFETCH(bool, broken);
        QTemporaryDir elsewhere;
        const QString target = elsewhere.filePath(QStringLiteral("target"));
        const QString lock_path = ListLock::path_for(list_path());
        if (kind == QLatin1String("link")) {
            QVERIFY(write_file(target, "précieux"));
            QVERIFY(QFile::link(target, lock_path));
        } else if (kind == QLatin1String("pipe")) {
#ifdef Q_OS_UNIX
            QCOMPARE(::mkfifo(QFile::encodeName(target).constData(), 0644), 0);
            QVERIFY(QFile::link(target, lock_path));
#else
            QSKIP("no named pipes here");
#endif
        } else {
            QVERIFY(QDir().mkdir(lock_path));
        }

        auto a = open();
        qint64 now_ms = 0;
        a->store.set_steady_clock([&now_ms] { return now_ms; });
        a->store.check(a->files);
        now_ms += seen_for_s * 1000;
        (*a)["a.wav"]->status = DictationStatus::DONE;
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QCOMPARE(result.ok, broken);
        if (broken) {
            QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:TODO c.wav:TODO"));
            QVERIFY(!QFileInfo::exists(lock_path) && !QFileInfo(lock_path).isSymLink());
        } else {
            QVERIFY2(result.error.contains(QStringLiteral("supprimez le fichier ") +
                                           QDir::toNativeSeparators(lock_path) +
                                           QStringLiteral(" si aucun poste n'enregistre")),
                     qPrintable(result.error));
        }
        if (kind == QLatin1String("link"))
            QCOMPARE(read_file(target), QByteArray("précieux"));
    }

    // A lock that changes (its holder keeps saving) is never taken as abandoned.
    void changing_lock_is_not_broken() {
        const QString lock_path = ListLock::path_for(list_path());
        auto a = open();
        qint64 now_ms = 0;
        a->store.set_steady_clock([&now_ms] { return now_ms; });
        for (int i = 0; i < 5; ++i) {
            QVERIFY(write_file(lock_path, "4242\norvalis\nposte-voisin\n" + QByteArray::number(i)));
            QVERIFY(!a->store.save(a->files).ok);
            now_ms += 6000;
        }
        QVERIFY(QFile::exists(lock_path));
    }

    void busy_lock_fails_the_save_and_loses_nothing() {
        auto a = open();
        auto b = open();
        (*b)["b.wav"]->status = DictationStatus::SUSPENDED;
        QVERIFY(b->save());

        ListLock holder(list_path());
        QVERIFY(holder.lock(0));
        a->store.set_lock_times(ListLock::STALE_MS, 50); // a few tries, then it gives up
        (*a)["a.wav"]->status = DictationStatus::IN_PROGRESS;
        const auto record = (*a)["a.wav"];
        const QByteArray before = read_file(list_path());
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QVERIFY(!result.ok);
        QVERIFY(!result.error.isEmpty());
        QCOMPARE(read_file(list_path()), before);
        QCOMPARE(summary(a->files), QStringLiteral("a.wav:IN_PROGRESS b.wav:TODO c.wav:TODO"));
        QCOMPARE((*a)["a.wav"], record);

        holder.unlock();
        QVERIFY(a->save());
        QCOMPARE(summary(on_disk()),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:SUSPENDED c.wav:TODO"));
    }

    // A window that stalls for longer than the stale time while it holds the lock (a laptop
    // put to sleep, a share that hangs) loses its lock to another, which saves. When it goes
    // on, its save must not write what it merged before: it looks again just before the
    // write and merges the other's save in.
    void stalled_saver_merges_what_was_saved_meanwhile() {
        auto a = open();
        auto b = open();
        qint64 b_now = 0;
        b->store.set_steady_clock([&b_now] { return b_now; });
        (*a)["a.wav"]->set_status(DictationStatus::IN_PROGRESS);
        (*b)["b.wav"]->set_status(DictationStatus::IN_PROGRESS);
        bool stalled = false;
        a->store.set_before_commit_hook([&] {
            if (stalled)
                return;
            stalled = true;
            // A is stopped here, its lock on disk; B sees it unchanged for 12 s and saves.
            QVERIFY(!b->save());
            b_now += 12000;
            QVERIFY(b->save());
            QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:TODO b.wav:IN_PROGRESS c.wav:TODO"));
        });
        QVERIFY(a->save());
        QVERIFY(stalled);
        QCOMPARE(summary(on_disk()),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:IN_PROGRESS c.wav:TODO"));
        QCOMPARE(a->store.counts().recommits, 1);
        QVERIFY(!QFileInfo::exists(ListLock::path_for(list_path())));
    }

    // A picks d and does not save; B picks d, finishes it and saves. A's later save must not
    // write d back as "En cours": the later change wins, the status with its time as one.
    void stale_pick_does_not_revert_a_finish_data() {
        QTest::addColumn<int>("a_clock_ahead_s");
        QTest::newRow("same clocks") << 0;
        QTest::newRow("A's clock a minute behind") << -60;
    }
    void stale_pick_does_not_revert_a_finish() {
        QFETCH(int, a_clock_ahead_s);
        qint64 now = QDateTime::currentMSecsSinceEpoch();
        ChangeClock::set_source([&now] { return now; });
        auto a = open();
        auto b = open();
        a->files.push_back(std::make_shared<DictationFile>(path(QStringLiteral("d.wav"))));
        QVERIFY(a->save());
        QVERIFY(b->check());

        now += a_clock_ahead_s * 1000;
        (*a)["d.wav"]->set_status(DictationStatus::IN_PROGRESS);
        now -= a_clock_ahead_s * 1000;
        now += 5000;
        (*b)["d.wav"]->set_status(DictationStatus::IN_PROGRESS);
        now += 60000;
        (*b)["d.wav"]->set_status(DictationStatus::DONE);
        const IsoDateTime finished = *(*b)["d.wav"]->completed;
        QVERIFY(b->save());
        now += 5000;
        QVERIFY(a->save());
        ChangeClock::set_source({});

        const DictationList stored = on_disk();
        QCOMPARE(summary(stored), QStringLiteral("a.wav:TODO b.wav:TODO c.wav:TODO d.wav:DONE"));
        QCOMPARE(*stored[3]->completed, finished);
        QCOMPARE((*a)["d.wav"]->status, DictationStatus::DONE);
        QVERIFY(stored[3]->changed.has_value());
    }

    // A pick whose publish failed (a lock held elsewhere) and a finish made after it on
    // another computer, with the clocks apart: the finish, made after seeing the file, wins
    // at the picker's next save whatever the clocks say. Each window on its own FUSE mount.
    void finish_after_a_failed_pick_wins_whatever_the_clocks_data() {
        QTest::addColumn<QString>("picker_skew");
        QTest::addColumn<QString>("finisher_skew");
        QTest::newRow("picker a minute ahead") << "+60s"
                                               << "";
        QTest::newRow("finisher 90 s behind") << ""
                                              << "-90s";
    }
    void finish_after_a_failed_pick_wins_whatever_the_clocks() {
        QFETCH(QString, picker_skew);
        QFETCH(QString, finisher_skew);
        QTemporaryDir points;
        test::BindMounts mounts;
        if (!mounts.mount(_dir->path(), {points.filePath(QStringLiteral("poste-a")),
                                         points.filePath(QStringLiteral("poste-b"))}))
            QSKIP(qPrintable(QStringLiteral("no FUSE mount: %1").arg(mounts.error())));
        OtherWindow picker;
        OtherWindow finisher;
        QString error;
        if (!picker.start(picker_skew, &error) || !finisher.start(finisher_skew, &error))
            QSKIP(qPrintable(error));
        const auto tab = [](const char* a, const QString& b = {}, const char* c = nullptr) {
            QStringList words{QString::fromUtf8(a)};
            if (!b.isEmpty())
                words << b;
            if (c)
                words << QString::fromUtf8(c);
            return words;
        };
        QCOMPARE(picker.ask(tab("open", mounts.points()[1])), QStringLiteral("ok 3"));
        QCOMPARE(finisher.ask(tab("open", mounts.points()[0])), QStringLiteral("ok 3"));
        // The pick stays in the picker's memory: its publish failed.
        QCOMPARE(picker.ask(tab("pick", QStringLiteral("c.wav"), "B")), QStringLiteral("ok"));
        QCOMPARE(finisher.ask(tab("pick", QStringLiteral("c.wav"), "A")), QStringLiteral("ok"));
        QCOMPARE(finisher.ask(tab("save")), QStringLiteral("ok"));
        QCOMPARE(finisher.ask(tab("status", QStringLiteral("c.wav"), "DONE")),
                 QStringLiteral("ok"));
        QCOMPARE(finisher.ask(tab("save")), QStringLiteral("ok"));
        QCOMPARE(picker.ask(tab("save")), QStringLiteral("ok"));
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:TODO b.wav:TODO c.wav:DONE"));
        QVERIFY(on_disk()[2]->completed.has_value());
        QCOMPARE(picker.ask(tab("list")), QStringLiteral("a.wav:TODO: b.wav:TODO: c.wav:DONE:A"));
    }

    // A pick is decided in the file under the lock: a window that has not seen another's
    // claim yet is told who holds the dictation and shown it taken, and takes it only when
    // asked to take it anyway.
    void claim_is_decided_in_the_file() {
        auto a = open();
        auto b = open();
        SharedListStore::Claim first = a->store.claim(a->files, (*a)["c.wav"], QStringLiteral("A"));
        QCOMPARE(first.outcome, SharedListStore::Claim::Outcome::Claimed);
        a->files = first.saved.files;
        QCOMPARE((*a)["c.wav"]->taken_by, QStringLiteral("A"));
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:TODO b.wav:TODO c.wav:IN_PROGRESS"));

        SharedListStore::Claim second =
            b->store.claim(b->files, (*b)["c.wav"], QStringLiteral("B"));
        QCOMPARE(second.outcome, SharedListStore::Claim::Outcome::Held);
        QCOMPARE(second.holder, QStringLiteral("A"));
        QVERIFY(second.holder_seen_ms.has_value());
        b->files = second.saved.files;
        QCOMPARE((*b)["c.wav"]->status, DictationStatus::IN_PROGRESS);
        QCOMPARE((*b)["c.wav"]->taken_by, QStringLiteral("A"));
        QCOMPARE(on_disk()[2]->taken_by, QStringLiteral("A"));
        // Its own claim again is no other's.
        QCOMPARE(a->store.claim(a->files, (*a)["c.wav"], QStringLiteral("A")).outcome,
                 SharedListStore::Claim::Outcome::Claimed);

        SharedListStore::Claim anyway = b->store.claim(b->files, (*b)["c.wav"], QStringLiteral("B"),
                                                       SharedListStore::ClaimMode::EvenIfHeld);
        QCOMPARE(anyway.outcome, SharedListStore::Claim::Outcome::Claimed);
        QCOMPARE(on_disk()[2]->taken_by, QStringLiteral("B"));

        // Gone from the file meanwhile: not put back by a claim.
        auto c = open();
        b->remove("c.wav");
        QVERIFY(b->save());
        QCOMPARE(c->store.claim(c->files, (*c)["c.wav"], QStringLiteral("C")).outcome,
                 SharedListStore::Claim::Outcome::Gone);
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:TODO b.wav:TODO"));
    }

    // Two windows claiming one dictation at the same moment: one takes it, the other is
    // told it is held, every time.
    void two_claims_at_once_take_once() {
        for (int round = 0; round < 20; ++round) {
            QString error;
            QVERIFY(ListFile::write(list_path(), scan(), &error));
            auto a = open();
            auto b = open();
            a->store.set_lock_times(ListLock::STALE_MS, 5000);
            b->store.set_lock_times(ListLock::STALE_MS, 5000);
            std::atomic<int> ready{0};
            SharedListStore::Claim got_a;
            SharedListStore::Claim got_b;
            const auto run = [&](Session& session, const char* who, SharedListStore::Claim& got) {
                ++ready;
                while (ready.load() < 2) {
                }
                got =
                    session.store.claim(session.files, session["b.wav"], QString::fromLatin1(who));
            };
            std::thread first(run, std::ref(*a), "A", std::ref(got_a));
            std::thread second(run, std::ref(*b), "B", std::ref(got_b));
            first.join();
            second.join();
            using Outcome = SharedListStore::Claim::Outcome;
            const bool a_won = got_a.outcome == Outcome::Claimed;
            QVERIFY2(a_won != (got_b.outcome == Outcome::Claimed),
                     qPrintable(QStringLiteral("round %1: %2 %3, %4")
                                    .arg(round)
                                    .arg(int(got_a.outcome))
                                    .arg(int(got_b.outcome))
                                    .arg(got_a.saved.error + got_b.saved.error)));
            QCOMPARE((a_won ? got_b : got_a).outcome, Outcome::Held);
            QCOMPARE(on_disk()[1]->taken_by, QString::fromLatin1(a_won ? "A" : "B"));
        }
    }

    // The time a claim is shown "depuis" is when this computer first saw it, not the clock
    // of the taker's computer (here a minute ahead).
    void held_since_is_this_computers_time() {
        OtherWindow ahead;
        QString error;
        if (!ahead.start(QStringLiteral("+60s"), &error))
            QSKIP(qPrintable(error));
        QCOMPARE(ahead.ask({QStringLiteral("open"), _dir->path()}), QStringLiteral("ok 3"));
        auto b = open();
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QCOMPARE(ahead.ask({QStringLiteral("claim"), QStringLiteral("a.wav"), QStringLiteral("A")}),
                 QStringLiteral("claimed"));
        // Seen by a look: the time this computer saw it, a minute before the taker's clock.
        QVERIFY(b->check());
        const qint64 after = QDateTime::currentMSecsSinceEpoch();
        const auto hh_mm = [](qint64 ms) {
            return QStringLiteral("Dictée prise par A depuis ") +
                   QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(
                       QStringLiteral("HH:mm"));
        };
        const QString looked = (*b)["a.wav"]->taken_text();
        QVERIFY2(looked == hh_mm(before) || looked == hh_mm(after), qPrintable(looked));
        QVERIFY(looked != hh_mm(on_disk()[0]->changed->to_utc_ms()));
        SharedListStore::Claim held = b->store.claim(b->files, (*b)["a.wav"], QStringLiteral("B"));
        QCOMPARE(held.outcome, SharedListStore::Claim::Outcome::Held);
        const qint64 stamp = on_disk()[0]->changed->to_utc_ms();
        QVERIFY2(stamp - before > 50000, "the taker's clock is ahead");
        QVERIFY(held.holder_seen_ms.has_value());
        QVERIFY(*held.holder_seen_ms <= QDateTime::currentMSecsSinceEpoch());
        b->files = held.saved.files;
        const QString shown = QDateTime::fromMSecsSinceEpoch(*held.holder_seen_ms)
                                  .toLocalTime()
                                  .toString(QStringLiteral("HH:mm"));
        QCOMPARE((*b)["a.wav"]->taken_text(), QStringLiteral("Dictée prise par A depuis ") + shown);
    }

    // An entry this version cannot read (a newer version's status, with a colleague's notes)
    // stays in the file through every save of this window and of others, unchanged.
    void entries_this_version_cannot_read_are_kept() {
        const QByteArray archived = q("{'path': '%1', 'created': '2025-03-14', 'status': "
                                      "'ARCHIVED', 'notes': 'vu avec Me Roy'}")
                                        .arg(path(QStringLiteral("d.wav")))
                                        .toUtf8();
        QByteArray text = ListFile::encode(scan());
        text.chop(2);
        QVERIFY(write_file(list_path(), text + ",\n  " + archived + "\n]"));
        auto a = open();
        auto b = open();
        QCOMPARE(a->store.unread_count(), 1);
        QCOMPARE(summary(a->files), QStringLiteral("a.wav:TODO b.wav:TODO c.wav:TODO"));
        (*a)["a.wav"]->set_status(DictationStatus::DONE);
        QVERIFY(a->save());
        (*b)["b.wav"]->set_status(DictationStatus::SUSPENDED);
        QVERIFY(b->save());
        QVERIFY(a->check());
        QVERIFY(a->save());
        QVERIFY(read_file(list_path()).contains(archived));
        const ListFile::ReadResult stored = ListFile::read(list_path(), _dir->path());
        QCOMPARE(stored.unread, std::vector<QByteArray>{archived});
        QCOMPARE(summary(stored.files), QStringLiteral("a.wav:DONE b.wav:SUSPENDED c.wav:TODO"));
    }

    // A save the folder refuses says what kind of fault it was: the window tells the typist
    // what happened and what to do from it, whether the lock or the list was refused.
    void refused_saves_tell_the_fault_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("failure");
        QTest::newRow("no room for the lock") << "lock full" << int(FileFailure::NoRoom);
        QTest::newRow("no room for the list") << "list full" << int(FileFailure::NoRoom);
        QTest::newRow("folder renamed") << "renamed" << int(FileFailure::FolderGone);
        QTest::newRow("read-only mount") << "read-only" << int(FileFailure::ReadOnly);
    }
    void refused_saves_tell_the_fault() {
        QFETCH(QString, fault);
        QFETCH(int, failure);
#ifdef Q_OS_UNIX
        QTemporaryDir points;
        test::BindMounts mounts;
        QString folder = _dir->path();
        if (fault == QLatin1String("read-only")) {
            if (!test::BindMounts::unavailable().isEmpty())
                QSKIP(qPrintable(test::BindMounts::unavailable()));
            const QString point = points.filePath(QStringLiteral("lecture"));
            QVERIFY2(mounts.mount(folder, {point}, {QStringLiteral("-r")}),
                     qPrintable(mounts.error()));
            folder = point;
        }
        auto a = open(folder);
        (*a)["a.wav"]->set_status(DictationStatus::DONE);
        const QByteArray before = read_file(list_path());
        const QString moved = _dir->path() + QStringLiteral("-ailleurs");
        rlimit old_limit{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        if (fault.endsWith(QLatin1String("full"))) {
            rlimit limit = old_limit;
            limit.rlim_cur = fault == QLatin1String("lock full") ? 16 : before.size() / 2;
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        } else if (fault == QLatin1String("renamed")) {
            QVERIFY(QDir().rename(_dir->path(), moved));
        }
        const SharedListStore::SaveResult result = a->store.save(a->files);
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);
        if (fault == QLatin1String("renamed")) {
            // Not made again where it was.
            QVERIFY(!QFileInfo::exists(_dir->path()));
            QVERIFY(QDir().rename(moved, _dir->path()));
        }
        QVERIFY(!result.ok);
        QCOMPARE(int(result.failure), failure);
        QCOMPARE(read_file(list_path()), before);
        QVERIFY(!QFileInfo::exists(ListLock::path_for(list_path())));
#else
        QSKIP("needs file size limits");
#endif
    }

    // An audio file that is away for a while (a share's hiccup, a colleague moving it out
    // and back) keeps its entry: hidden meanwhile, written back unchanged, and shown again
    // with its status, notes and times once the file is back.
    void missing_file_keeps_its_entry() {
        {
            auto a = open();
            (*a)["b.wav"]->set_status(DictationStatus::DONE);
            (*a)["b.wav"]->notes = QStringLiteral("relu");
            QVERIFY(a->save());
        }
        const DictationList before = on_disk();
        const QString away = path(QStringLiteral("ailleurs.wav"));
        QVERIFY(QFile::rename(path(QStringLiteral("b.wav")), away));

        auto a = open();
        auto b = open();
        QCOMPARE(summary(a->files), QStringLiteral("a.wav:TODO c.wav:TODO"));
        QCOMPARE(a->store.missing_count(), 1);
        (*a)["a.wav"]->set_status(DictationStatus::IN_PROGRESS);
        QVERIFY(a->save());
        QVERIFY(b->check());
        QVERIFY(b->save());
        const ListFile::ReadResult kept = ListFile::read(list_path(), _dir->path());
        QCOMPARE(kept.missing.size(), std::size_t(1));
        QCOMPARE(*kept.missing[0], *before[1]);

        QVERIFY(QFile::rename(away, path(QStringLiteral("b.wav"))));
        QVERIFY(a->check());
        QCOMPARE(summary(a->files), QStringLiteral("a.wav:IN_PROGRESS c.wav:TODO b.wav:DONE"));
        QCOMPARE(*(*a)["b.wav"], *before[1]);
        QCOMPARE(a->store.missing_count(), 0);
        QVERIFY(b->check());
        QCOMPARE((*b)["b.wav"]->notes, QStringLiteral("relu"));
    }

    // One folder opened under two paths (a link here; two mounts of a share, or a mapped
    // drive and its network path, alike): one entry per file, whatever path wrote it.
    void two_paths_to_one_folder_share_the_entries() {
        QTemporaryDir links;
        const QString other = links.filePath(QStringLiteral("lien"));
        QVERIFY(QFile::link(_dir->path(), other));
        auto a = open();
        auto b = open(other);
        QCOMPARE(b->files.size(), std::size_t(3));
        QCOMPARE((*b)["a.wav"]->path, QDir(other).filePath(QStringLiteral("a.wav")));
        (*a)["a.wav"]->set_status(DictationStatus::IN_PROGRESS);
        QVERIFY(a->save());
        (*b)["b.wav"]->set_status(DictationStatus::DONE);
        QVERIFY(b->save());
        QCOMPARE(summary(b->files), QStringLiteral("a.wav:IN_PROGRESS b.wav:DONE c.wav:TODO"));
        QVERIFY(a->check());
        QCOMPARE(summary(a->files), QStringLiteral("a.wav:IN_PROGRESS b.wav:DONE c.wav:TODO"));
        QCOMPARE(on_disk().size(), std::size_t(3));
        // A list that already names both paths is read as one entry per file.
        DictationList twice = on_disk();
        for (const auto& file : on_disk()) {
            auto copy = std::make_shared<DictationFile>(*file);
            copy->path = QDir(other).filePath(file->filename());
            twice.push_back(copy);
        }
        QString error;
        QVERIFY(ListFile::write(list_path(), twice, &error));
        QCOMPARE(summary(open(other)->files),
                 QStringLiteral("a.wav:IN_PROGRESS b.wav:DONE c.wav:TODO"));
    }

    // The folder reached three ways at once, by its real path, a link and a bind mount
    // (FUSE): each file keeps one entry, and each window one row per file, whatever path
    // wrote the list last.
    void real_path_link_and_bind_mount_share_one_entry_per_file() {
        QTemporaryDir elsewhere;
        const QString link = elsewhere.filePath(QStringLiteral("lien"));
        QVERIFY(QFile::link(_dir->path(), link));
        test::BindMounts mounts;
        if (!mounts.mount(_dir->path(), {elsewhere.filePath(QStringLiteral("montage"))}))
            QSKIP(qPrintable(QStringLiteral("no FUSE mount: %1").arg(mounts.error())));
        auto real = open();
        auto linked = open(link);
        auto mounted = open(mounts.points()[0]);
        (*mounted)["c.wav"]->set_status(DictationStatus::SUSPENDED); // not saved yet
        (*linked)["a.wav"]->set_status(DictationStatus::IN_PROGRESS);
        QVERIFY(linked->save());
        QVERIFY(mounted->save());
        (*real)["b.wav"]->set_status(DictationStatus::DONE);
        QVERIFY(real->save());
        QVERIFY(linked->check());
        QVERIFY(mounted->check());
        const QString expected = QStringLiteral("a.wav:IN_PROGRESS b.wav:DONE c.wav:SUSPENDED");
        QCOMPARE(summary(on_disk()), expected);
        QCOMPARE(ListFile::read(list_path(), _dir->path()).missing.size(), std::size_t(0));
        QCOMPARE(summary(real->files), expected);
        QCOMPARE(summary(linked->files), expected);
        QCOMPARE(summary(mounted->files), expected);
        for (const auto& file : mounted->files)
            QVERIFY2(file->path.startsWith(mounts.points()[0]), qPrintable(file->path));

        // A list that names each file under two of those paths reads as one entry per file
        // through the third, the later change of each kept.
        DictationList twice = on_disk();
        for (const auto& file : on_disk()) {
            auto copy = std::make_shared<DictationFile>(*file);
            copy->path = QDir(link).filePath(file->filename());
            copy->set_status(DictationStatus::DONE);
            twice.push_back(copy);
        }
        QString error;
        QVERIFY(ListFile::write(list_path(), twice, &error));
        QCOMPARE(summary(open(mounts.points()[0])->files),
                 QStringLiteral("a.wav:DONE b.wav:DONE c.wav:DONE"));
    }

    // Right after a rename through one mount of a share, a read through another returns the
    // new bytes cut to the old length, for about a second. Such a read is taken again: the
    // list is merged, never declared unreadable and replaced by this window's list alone.
    void cut_read_is_taken_again() {
        auto a = open();
        auto b = open();
        int cut_reads = 0;
        qsizetype old_size = read_file(list_path()).size();
        a->store.set_reader([&](const QString& path) {
            PlainFile::Read read = PlainFile::read(path);
            if (cut_reads > 0 && read.ok && read.bytes.size() > old_size) {
                --cut_reads;
                read.bytes.truncate(old_size);
                read.size = old_size; // the cached size, as the share gives it
            }
            return read;
        });
        for (int round = 0; round < 4; ++round) {
            old_size = read_file(list_path()).size();
            const char* theirs = round % 2 ? "b.wav" : "c.wav";
            const char* mine = round % 2 ? "a.wav" : "d.wav";
            if (!(*b)[theirs]) {
                b->files.push_back(
                    std::make_shared<DictationFile>(path(QString::fromLatin1(theirs))));
            }
            (*b)[theirs]->set_status(round < 2 ? DictationStatus::IN_PROGRESS
                                               : DictationStatus::DONE);
            QVERIFY(b->save());
            cut_reads = 2;
            if (!(*a)[mine])
                a->files.push_back(
                    std::make_shared<DictationFile>(path(QString::fromLatin1(mine))));
            (*a)[mine]->set_status(round < 2 ? DictationStatus::IN_PROGRESS
                                             : DictationStatus::DONE);
            const SharedListStore::SaveResult result = a->store.save(a->files);
            QVERIFY2(result.ok, qPrintable(result.error));
            QVERIFY(result.backup.isEmpty());
            a->files = result.files;
            QCOMPARE(cut_reads, 0);
            QVERIFY(b->check() || round == 3);
        }
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:DONE c.wav:DONE d.wav:DONE"));
        QCOMPARE(summary(a->files), summary(b->files));
        QVERIFY(a->store.counts().rereads >= 4);
        QStringList backups =
            QDir(_dir->path())
                .entryList({QStringLiteral("*.illisible*")}, QDir::Files | QDir::Hidden);
        QVERIFY2(backups.isEmpty(), qPrintable(backups.join(QLatin1Char(' '))));
    }

    void unreadable_file_is_kept_beside_the_saved_one() {
        auto a = open();
        qint64 now_ms = 0;
        a->store.set_steady_clock([&now_ms] { return now_ms; });
        QVERIFY(!a->check()); // reads whole
        QVERIFY(write_file(list_path(), "[{ pas du JSON"));
        const SharedListStore::CheckResult seen = a->store.check(a->files);
        QVERIFY(!seen.ok);
        QVERIFY(!seen.error.isEmpty());
        // Told once.
        QVERIFY(a->store.check(a->files).ok);

        // It read whole a moment ago: it is not replaced by this window's list alone.
        (*a)["a.wav"]->status = DictationStatus::DONE;
        const SharedListStore::SaveResult refused = a->store.save(a->files);
        QVERIFY(!refused.ok);
        QVERIFY(refused.backup.isEmpty());
        QCOMPARE(read_file(list_path()), QByteArray("[{ pas du JSON"));

        // Still so a minute later: it is kept aside, then replaced.
        now_ms += SharedListStore::TRUSTED_MS + 1000;
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QVERIFY2(result.ok, qPrintable(result.error));
        QVERIFY(!result.backup.isEmpty());
        QCOMPARE(read_file(result.backup), QByteArray("[{ pas du JSON"));
        QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:TODO c.wav:TODO"));
    }

    void unreadable_at_load_is_kept_at_the_first_save() {
        QVERIFY(write_file(list_path(), "nul"));
        SharedListStore store(list_path(), _dir->path());
        QVERIFY(!store.load().ok);
        QVERIFY(!store.check({}).changed);
        const DictationList files{std::make_shared<DictationFile>(path(QStringLiteral("d.wav")))};
        const SharedListStore::SaveResult result = store.save(files);
        QVERIFY2(result.ok, qPrintable(result.error));
        QCOMPARE(read_file(result.backup), QByteArray("nul"));
        QCOMPARE(summary(on_disk()), QStringLiteral("d.wav:TODO"));
    }
};

int main(int argc, char** argv) {
    const QByteArray holder = qgetenv(HOLDER_VARIABLE);
    QCoreApplication app(argc, argv);
    if (!holder.isEmpty())
        return hold_until_killed(QString::fromLocal8Bit(holder));
    if (!qEnvironmentVariableIsEmpty(DRIVER_VARIABLE))
        return drive_a_window();
    TestSharedList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictation_shared_list.moc"
