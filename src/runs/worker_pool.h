#pragma once
#include <QThread>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace zelm::runs {

// How many files a run converts at once: one per core, at most four.
int defaultThreads();

// A few threads that carry out tasks in the order they were given. Each task
// is told the index of the thread that runs it (0 to threads - 1), so that it
// can use what belongs to that thread alone.
class WorkerPool {
public:
    explicit WorkerPool(int threads);
    // Waits for the tasks being carried out; tasks not yet begun are dropped.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void submit(std::function<void(int thread)> task);

private:
    void serve(int thread);

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void(int)>> tasks_;
    bool closing_ = false;
    // Qt's threads, not adopted ones: Qt sets up and clears what each needs.
    std::vector<std::unique_ptr<QThread>> threads_;
};

// Turns taken in the listing's order by tasks that run side by side: the
// task of place `index` waits until every place before it is done. Each
// place the run takes up is marked done once (at once when no task has it),
// and in the listing's order places are handed to a WorkerPool, whose tasks
// begin in the order given: an earlier place is always being carried out or
// done, so no wait lasts forever.
class ListingTurns {
public:
    explicit ListingTurns(std::size_t places) : done_(places, false) {}
    void waitFor(std::size_t index);
    void done(std::size_t index);

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<bool> done_;
    std::size_t firstNotDone_ = 0;
};

}  // namespace zelm::runs
