// The list thread's job queue without a window: results are taken back in the order the
// jobs were given, a result given for a store opened before is not current, a store job
// works on copies and tells which records it changed, and what waits is known by kind.
#include "dictation/core/dictation_file.h"
#include "dictation/core/list_job_queue.h"
#include "dictation/core/list_merge.h"

#include <QDir>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>
#include <vector>

using namespace orvalis;

namespace {

using Kind = ListJobQueue::Kind;
using Changes = ListJobQueue::Changes;

DictationList records(const QString& folder, const QStringList& names) {
    DictationList files;
    for (const QString& name : names)
        files.push_back(std::make_shared<DictationFile>(QDir(folder).filePath(name)));
    return files;
}

} // namespace

class TestListJobQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> _dir;

    QString list_path() const { return _dir->filePath(QStringLiteral(".orvalis.json")); }

private slots:
    void init() {
        _dir = std::make_unique<QTemporaryDir>();
        QVERIFY(_dir->isValid());
    }
    void cleanup() { _dir.reset(); }

    // The list thread runs the jobs one after the other and their results come back in
    // that order, whatever their kind, store jobs and plain ones mixed.
    void results_keep_the_order_given() {
        ListJobQueue queue;
        queue.open_store(list_path(), _dir->path());
        auto ran = std::make_shared<std::vector<int>>(); // written on the list thread only
        std::vector<int> taken;
        const std::vector<Kind> kinds = {Kind::Look, Kind::Save, Kind::Pick, Kind::Claim};
        constexpr int JOBS = 40;
        for (int i = 0; i < JOBS; ++i) {
            const Kind kind = kinds[static_cast<std::size_t>(i) % kinds.size()];
            if (i % 2 == 0) {
                queue.post(
                    kind, [ran, i] { ran->push_back(i); },
                    [&taken, i](bool current) {
                        QVERIFY(current);
                        taken.push_back(i);
                    });
                continue;
            }
            ListJobQueue::StoreJob<int> job;
            job.kind = kind;
            job.run = [ran, i](SharedListStore&, const DictationList& work) {
                ran->push_back(i);
                return ListJobQueue::Outcome<int>{i, work, false};
            };
            job.take = [&taken](int& result, const Changes&, bool current) {
                QVERIFY(current);
                taken.push_back(result);
            };
            queue.post_on_store({}, std::move(job));
        }
        QCOMPARE(queue.in_flight(), JOBS);
        QSignalSpy told(&queue, &ListJobQueue::result_taken);
        QVERIFY(queue.settle(10000));
        std::vector<int> expected;
        for (int i = 0; i < JOBS; ++i)
            expected.push_back(i);
        QCOMPARE(*ran, expected);
        QCOMPARE(taken, expected);
        QCOMPARE(told.count(), JOBS);
        QCOMPARE(queue.in_flight(), 0);
        QCOMPARE(queue.pending(), 0);
    }

    // A result is current only for the store it was given for: another store opened before
    // it is taken makes it stale, whether the list thread had run it yet or not; the jobs
    // given after the opening are current again. The stale ones still run (a save is never
    // dropped) and are still handed back, told so.
    void result_for_an_earlier_store_is_stale_data() {
        QTest::addColumn<bool>("ran_before_the_opening");
        QTest::newRow("run before the opening") << true;
        QTest::newRow("not waited for") << false;
    }
    void result_for_an_earlier_store_is_stale() {
        QFETCH(bool, ran_before_the_opening);
        ListJobQueue queue;
        queue.open_store(list_path(), _dir->path());
        std::vector<std::pair<int, bool>> taken;
        auto ran = std::make_shared<std::vector<int>>();
        auto done = std::make_shared<QSemaphore>();
        const auto post = [&](int id) {
            queue.post(
                Kind::Save,
                [ran, done, id] {
                    ran->push_back(id);
                    done->release();
                },
                [&taken, id](bool current) { taken.emplace_back(id, current); });
        };
        post(1);
        post(2);
        // Their results are taken only by this thread, which does not look meanwhile.
        if (ran_before_the_opening)
            QVERIFY(done->tryAcquire(2, 10000));
        queue.open_store(_dir->filePath(QStringLiteral("other.json")), _dir->path());
        post(3);
        QVERIFY(queue.settle(10000));
        QCOMPARE(*ran, std::vector<int>({1, 2, 3}));
        QCOMPARE(taken, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, true}}));
    }

    // A store job's operation gets copies of the snapshot taken when it was given, so the
    // window's records are untouched by it; what it left is compared with the snapshot on
    // the list thread, and only the places whose values differ are told.
    void store_job_tells_what_it_changed() {
        ListJobQueue queue;
        queue.open_store(list_path(), _dir->path());
        const DictationList own =
            records(_dir->path(),
                    {QStringLiteral("a.wav"), QStringLiteral("b.wav"), QStringLiteral("c.wav")});
        const DictationList before = ListMerge::copy(own);
        bool took = false;
        ListJobQueue::StoreJob<bool> job;
        job.kind = Kind::Look;
        job.run = [](SharedListStore&, const DictationList& work) {
            work[1]->status = DictationStatus::DONE;
            return ListJobQueue::Outcome<bool>{true, work, true};
        };
        job.take = [&](bool& result, const Changes& changes, bool current) {
            took = true;
            QVERIFY(result);
            QVERIFY(current);
            QCOMPARE(changes.own, own);
            QCOMPARE(changes.snapshot.size(), own.size());
            QVERIFY(changes.aligned);
            QCOMPARE(changes.changed, std::vector<std::size_t>{1});
            QCOMPARE(changes.files[1]->status, DictationStatus::DONE);
            QVERIFY(*changes.snapshot[1] == *before[1]);
        };
        queue.post_on_store(own, std::move(job));
        // Changed here after the snapshot: the job does not see it.
        own[2]->notes = QStringLiteral("après");
        QVERIFY(queue.settle(10000));
        QVERIFY(took);
        QCOMPARE(own[1]->status, DictationStatus::TODO);
    }

    // Without a comparison asked for, nothing is compared and the snapshot is not kept; a
    // list of other entries is not aligned and tells no places.
    void comparison_only_when_asked_data() {
        QTest::addColumn<bool>("compare");
        QTest::addColumn<bool>("other_entries");
        QTest::addColumn<bool>("aligned");
        QTest::newRow("not asked") << false << false << false;
        QTest::newRow("same entries") << true << false << true;
        QTest::newRow("an entry more") << true << true << false;
    }
    void comparison_only_when_asked() {
        QFETCH(bool, compare);
        QFETCH(bool, other_entries);
        QFETCH(bool, aligned);
        ListJobQueue queue;
        queue.open_store(list_path(), _dir->path());
        const DictationList own = records(_dir->path(), {QStringLiteral("a.wav")});
        const QString folder = _dir->path();
        std::optional<Changes> seen;
        ListJobQueue::StoreJob<int> job;
        job.kind = Kind::Save;
        job.run = [compare, other_entries, folder](SharedListStore&, const DictationList& work) {
            DictationList files = work;
            files.front()->status = DictationStatus::DONE;
            if (other_entries)
                files.push_back(records(folder, {QStringLiteral("new.wav")}).front());
            return ListJobQueue::Outcome<int>{0, files, compare};
        };
        job.take = [&seen](int&, const Changes& changes, bool) { seen = changes; };
        queue.post_on_store(own, std::move(job));
        QVERIFY(queue.settle(10000));
        QVERIFY(seen);
        QCOMPARE(seen->snapshot.empty(), !compare);
        QCOMPARE(seen->aligned, aligned);
        QCOMPARE(seen->changed.empty(), !aligned);
        QCOMPARE(seen->files.size(), other_entries ? std::size_t(2) : std::size_t(1));
    }

    // What waits is known by kind until its result is taken, which is when a look is not
    // given again and a save may start.
    void kinds_wait_until_taken() {
        ListJobQueue queue;
        auto done = std::make_shared<QSemaphore>();
        queue.post(
            Kind::Pick, [done] { done->release(); }, [](bool) {});
        queue.post(
            Kind::Save, [done] { done->release(); }, [](bool) {});
        QVERIFY(queue.in_flight(Kind::Pick));
        QVERIFY(queue.in_flight(Kind::Save));
        QVERIFY(!queue.in_flight(Kind::Look));
        QVERIFY(done->tryAcquire(2, 10000)); // run, their results not taken yet
        QVERIFY(queue.in_flight(Kind::Pick));
        QVERIFY(queue.in_flight(Kind::Save));
        QVERIFY(queue.settle(10000));
        QVERIFY(!queue.in_flight(Kind::Pick));
        QVERIFY(!queue.in_flight(Kind::Save));
    }
};

QTEST_GUILESS_MAIN(TestListJobQueue)
#include "tst_dictation_list_job_queue.moc"
