#pragma once
#include <QObject>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace zelm::app::run_windows {

// Lets a worker thread have the GUI thread carry out a call, and wait until it
// has been done (call) or go on at once (post). Once detached (its window closed, or the program quitting),
// calls are dropped and a waiting worker goes on at once, so the GUI thread
// may wait for the worker without a deadlock.
class GuiBridge {
public:
    // `context` lives on the GUI thread and outlives every call.
    explicit GuiBridge(QObject* context);

    // On the worker thread.
    void call(std::function<void()> change);
    void post(std::function<void()> change);
    // On the GUI thread.
    void detach();
    // Whether a worker is waiting inside call() now (tests synchronise on it).
    bool hasWaitingCall() const;

private:
    struct Shared {
        mutable std::mutex mutex;
        std::condition_variable changed;
        bool detached = false;
        int waiting = 0;  // calls waiting for the GUI thread
    };
    QObject* context_;
    std::shared_ptr<Shared> shared_;
};

}  // namespace zelm::app::run_windows
