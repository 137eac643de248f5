/*
 * Runs queued tasks on a fixed set of threads and lets tasks wait for earlier places. submit and
 * the serve loops share one queue under a mutex; ListingTurns has its own lock.
 */
#include "worker_pool.h"

#include <algorithm>
#include <thread>

namespace zelm::runs {

int defaultThreads()
{
    // Beyond a few, threads only wait for the disk and hold more files in memory.
    const unsigned cores = std::thread::hardware_concurrency();
    // The core count is 0 when unknown, which gives one thread; 16 cores give 4.
    return static_cast<int>(std::clamp(cores, 1u, 4u));
}

WorkerPool::WorkerPool(int threads)
{
    for (int i = 0; i < threads; ++i) {
        threads_.emplace_back(QThread::create([this, i] { serve(i); }));
        threads_.back()->start();
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
        tasks_.clear();
    }
    changed_.notify_all();
    for (const auto& thread : threads_)
        thread->wait();
}

void WorkerPool::submit(std::function<void(int)> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
}

void WorkerPool::serve(int thread)
{
    for (;;) {
        std::function<void(int)> task;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return closing_ || !tasks_.empty(); });
            if (closing_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run with the mutex released, so other threads can take tasks meanwhile.
        task(thread);
    }
}

void ListingTurns::waitFor(std::size_t index)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return firstNotDone_ >= index; });
}

void ListingTurns::done(std::size_t index)
{
    {
        const std::lock_guard lock(mutex_);
        done_[index] = true;
        // Places may finish out of order: done(1) first leaves the mark at 0, then done(0) moves
        // it to 2.
        while (firstNotDone_ < done_.size() && done_[firstNotDone_])
            ++firstNotDone_;
    }
    // Waiters want different places, so waking just one could miss the one now due.
    changed_.notify_all();
}

}  // namespace zelm::runs
