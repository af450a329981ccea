// Two windows on one folder, as two sessions of the shared list store in one process: each
// save merges what the other wrote, a check brings the other's changes in without writing,
// and the lock file beside the list lets one save at a time, breaking only dead locks.
#include "dictation/list_file.h"
#include "dictation/list_lock.h"
#include "dictation/shared_list_store.h"
#include "support/test_files.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <memory>

#ifdef Q_OS_LINUX
#include <csignal>
#include <sys/prctl.h>
#endif

using namespace orvalis;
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

QString q(const char* text) {
    return QString::fromUtf8(text).replace(QLatin1Char('\''), QLatin1Char('"'));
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

    std::unique_ptr<Session> open() {
        auto session = std::make_unique<Session>(list_path(), _dir->path());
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
        QTest::addColumn<int>("age_s");
        QTest::addColumn<bool>("broken");
        QTest::newRow("fresh") << 0 << false;
        QTest::newRow("9 s old") << 9 << false;
        QTest::newRow("11 s old") << 11 << true;
    }
    void lock_of_another_host() {
        QFETCH(int, age_s);
        QFETCH(bool, broken);
        // Its holder cannot be asked whether it lives: only the lock's age tells.
        const QString lock_path = ListLock::path_for(list_path());
        QVERIFY(write_file(lock_path, "4242\norvalis\nposte-voisin\n"));
        QFile lock_file(lock_path);
        QVERIFY(lock_file.open(QIODevice::ReadWrite));
        QVERIFY(lock_file.setFileTime(QDateTime::currentDateTime().addSecs(-age_s),
                                      QFileDevice::FileModificationTime));
        lock_file.close();

        auto a = open();
        (*a)["a.wav"]->status = DictationStatus::DONE;
        const QByteArray before = read_file(list_path());
        const SharedListStore::SaveResult result = a->store.save(a->files);
        QCOMPARE(result.ok, broken);
        if (broken) {
            QCOMPARE(summary(on_disk()), QStringLiteral("a.wav:DONE b.wav:TODO c.wav:TODO"));
        } else {
            QVERIFY(result.error.contains(QStringLiteral("poste-voisin")));
            QCOMPARE(read_file(list_path()), before);
            QVERIFY(QFile::exists(lock_path));
        }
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

    void unreadable_file_is_kept_beside_the_saved_one() {
        auto a = open();
        QVERIFY(write_file(list_path(), "[{ pas du JSON"));
        const SharedListStore::CheckResult seen = a->store.check(a->files);
        QVERIFY(!seen.ok);
        QVERIFY(!seen.error.isEmpty());
        // Told once.
        QVERIFY(a->store.check(a->files).ok);

        (*a)["a.wav"]->status = DictationStatus::DONE;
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
    TestSharedList test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_dictation_shared_list.moc"
