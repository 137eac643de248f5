#include "run_worker.h"

#include <algorithm>

namespace zelm::app::run_windows {

RunWorker::RunWorker(Body body) : bridge_(this)
{
    thread_.reset(QThread::create([this, body = std::move(body)] { body(bridge_, stop_); }));
    connect(thread_.get(), &QThread::finished, this, &RunWorker::finished);
}

RunWorker::~RunWorker()
{
    // Stop comes before wait, or the wait would last for the whole run.
    stopAndDetach();
    thread_->wait();
}

void RunWorker::start()
{
    thread_->start();
}

void RunWorker::stopAndDetach()
{
    stop_ = true;
    bridge_.detach();
}

bool RunWorker::isRunning() const
{
    return thread_->isRunning();
}

bool RunWorker::wait()
{
    return thread_->wait();
}

WorkerRegistry::~WorkerRegistry()
{
    stopAllAndWait();
}

RunWorker* WorkerRegistry::start(RunWorker::Body body)
{
    auto worker = std::make_unique<RunWorker>(std::move(body));
    RunWorker* raw = worker.get();
    connect(
        raw, &RunWorker::finished, this,
        [this, raw] {
            const auto at =
                std::find_if(workers_.begin(), workers_.end(), [raw](const auto& w) { return w.get() == raw; });
            if (at != workers_.end()) {
                at->release();
                workers_.erase(at);
                raw->deleteLater();
            }
            if (running() == 0)
                emit allEnded();
        },
        Qt::QueuedConnection);
    workers_.push_back(std::move(worker));
    raw->start();
    return raw;
}

void WorkerRegistry::stopAllAndWait()
{
    stopAll();
    for (const auto& worker : workers_)
        worker->wait();
}

void WorkerRegistry::stopAll()
{
    for (const auto& worker : workers_)
        worker->stopAndDetach();
}

int WorkerRegistry::running() const
{
    return static_cast<int>(
        std::count_if(workers_.begin(), workers_.end(), [](const auto& w) { return w->isRunning(); }));
}

}  // namespace zelm::app::run_windows
