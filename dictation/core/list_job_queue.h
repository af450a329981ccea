#pragma once

#include "dictation/core/dictation_file.h"
#include "dictation/core/list_merge.h"
#include "dictation/core/shared_list_store.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace orvalis {

class ListWorker;

// The jobs of an open folder's list file, run one after the other on the list thread so
// that the window never waits for a share. A store job takes a snapshot of the window's
// list here, runs its operation on the list thread on copies of it under the store's lock,
// works out there which records changed, and hands what it found back to this thread. A
// result counts only for the folder it was given for: once another store is opened, the
// jobs given before still run (a save is never dropped) and their results come back as not
// current.
class ListJobQueue : public QObject {
    Q_OBJECT

public:
    // What a job is, for the rules that depend on what waits (a look is not repeated while
    // one is under way, nor given while a save is).
    enum class Kind { Look, Pick, Claim, Save };

    // What a store job found, back on this thread: `files` is the list the operation left
    // for `snapshot`, the copies of `own` (the window's records when the job was given).
    // When the operation asked for it, they were compared on the list thread: `aligned`
    // when they hold the same entries in the same order, `changed` the places whose values
    // differ; otherwise `snapshot` is empty.
    struct Changes {
        DictationList own;
        DictationList snapshot;
        DictationList files;
        bool aligned = false;
        std::vector<std::size_t> changed;
        // Entries the store keeps aside after the operation (missing_count).
        qsizetype missing = 0;
    };

    // What a store operation gives back: its own result, the list it leaves, and whether
    // that list is worth comparing with the snapshot.
    template <class Result> struct Outcome {
        Result result;
        DictationList files;
        bool compare = false;
    };

    template <class Result> struct StoreJob {
        Kind kind = Kind::Look;
        // On the list thread before the store is locked (what a pick finds at its path);
        // may be empty.
        std::function<void()> unlocked;
        // On the list thread under the store's lock, on copies of the snapshot.
        std::function<Outcome<Result>(SharedListStore& store, const DictationList& work)> run;
        // Back on this thread; `current` false when another store was opened since.
        std::function<void(Result& result, const Changes& changes, bool current)> take;
    };

    explicit ListJobQueue(QObject* parent = nullptr);
    // The jobs given still run on the list thread; their results are not taken.
    ~ListJobQueue() override;

    // The store of a newly opened folder: results of the jobs given before are no longer
    // current.
    void open_store(const QString& list_path, const QString& folder);
    bool has_store() const { return _box != nullptr; }
    // Runs `use` on this thread with the store under its lock; only with a store open.
    template <class Use> decltype(auto) locked(Use&& use) {
        const std::lock_guard<std::mutex> guard(_box->mutex);
        return use(_box->store);
    }

    // Runs `work` on the list thread after the jobs given before, then `take` on this thread
    // with `current` as above.
    void post(Kind kind, std::function<void()> work, std::function<void(bool current)> take);

    // The snapshot of `own` is taken now; the job runs as post() runs work. `copies`: `own`
    // is a snapshot already, which nothing changes (the list model's), and is not copied
    // again: copying tens of thousands of records is felt on this thread.
    template <class Result>
    void post_on_store(const DictationList& own, StoreJob<Result> job, bool copies = false);

    // Runs the results that came back so far, in the order their jobs were given.
    void take_results();
    // Takes the results as they come for at most `wait_ms`; true when no job is left.
    bool settle(qint64 wait_ms);
    // Jobs given whose result has not been taken yet.
    int in_flight() const { return static_cast<int>(_in_flight.size()); }
    bool in_flight(Kind kind) const;
    // Jobs of the list thread not ended or whose result is not taken.
    int pending() const;

signals:
    // A job's result was taken (after its `take`).
    void result_taken();
    // The list thread has results waiting; queued to this object's thread.
    void results_posted(QPrivateSignal);

private:
    struct Box {
        std::mutex mutex;
        SharedListStore store;
        Box(const QString& list, const QString& folder) : store(list, folder) {}
    };

    // Where the list thread sends its results: nowhere once the queue is gone, while a job
    // it gave may still run. The results wait under the outbox's lock and only a wake
    // without data crosses Qt's event queue, so what the list thread wrote into them is
    // seen through that lock (Qt's own queue lock is not seen by a thread checker).
    struct Outbox {
        std::mutex mutex;
        ListJobQueue* queue;
        std::vector<std::function<void()>> results;
        bool woken = false;
        explicit Outbox(ListJobQueue* to) : queue(to) {}
        void send(std::function<void()> result);
        // Runs the results sent so far, in order, on the queue's thread.
        void take();
        void close();
    };

    static void _compare(Changes& changes);
    // Frees the lists on the list thread: freeing tens of thousands of records would stall
    // the window.
    void _free_later(std::shared_ptr<Changes> changes);

    std::shared_ptr<Outbox> _outbox = std::make_shared<Outbox>(this);
    std::shared_ptr<Box> _box;
    ListWorker* _worker = nullptr;
    // The store opened: a result given for an earlier one is not current.
    quint64 _generation = 0;
    // The kinds of the jobs given whose result has not been taken, in the order given: the
    // list thread hands them back in that order.
    std::deque<Kind> _in_flight;
};

template <class Result>
void ListJobQueue::post_on_store(const DictationList& own, StoreJob<Result> job, bool copies) {
    // The records change on this thread: the list thread works on copies.
    auto changes = std::make_shared<Changes>();
    changes->own = own;
    const DictationList snapshot = copies ? own : ListMerge::copy(own);
    auto result = std::make_shared<Result>();
    post(
        job.kind,
        [box = _box, snapshot, changes, result, unlocked = std::move(job.unlocked),
         run = std::move(job.run)] {
            if (unlocked)
                unlocked();
            const DictationList work = ListMerge::copy(snapshot);
            Outcome<Result> outcome;
            {
                const std::lock_guard<std::mutex> guard(box->mutex);
                outcome = run(box->store, work);
                changes->missing = box->store.missing_count();
            }
            *result = std::move(outcome.result);
            changes->files = std::move(outcome.files);
            if (outcome.compare) {
                changes->snapshot = snapshot;
                _compare(*changes);
            }
        },
        [this, changes, result, take = std::move(job.take)](bool current) mutable {
            take(*result, *changes, current);
            _free_later(std::move(changes));
        });
}

} // namespace orvalis
