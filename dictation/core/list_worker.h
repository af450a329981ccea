#pragma once

#include "base/worker_thread.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace orvalis {

// The thread a folder's list file is read, merged and written on, so that the window never
// waits for a share: jobs run one after the other, in the order given; each hands its
// result back to the GUI thread as a queued value of its own. Once stopped, it ends when
// the jobs given are done.
class ListWorker : public WorkerThread {
    Q_OBJECT

public:
    // How long the window waits for a job under way when it closes.
    static constexpr unsigned long CLOSE_WAIT_MS = 3000;

    explicit ListWorker(QObject* parent = nullptr);
    ~ListWorker() override;

    void post(std::function<void()> job);
    // Jobs given and not yet ended.
    int pending() const;

protected:
    void run() override;
    void _on_stop() override;

private:
    mutable std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<std::function<void()>> _jobs;
    int _running = 0;
};

} // namespace orvalis
