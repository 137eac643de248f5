#pragma once
#include "gui_bridge.h"

#include <QObject>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace zelm::app::run_windows {

// One run's worker thread with its stop flag and its bridge to the GUI thread.
// Lives on the GUI thread; its destructor waits for the thread to end.
class RunWorker : public QObject {
    Q_OBJECT
public:
    using Body = std::function<void(GuiBridge& bridge, const std::atomic<bool>& stop)>;
    explicit RunWorker(Body body);
    ~RunWorker() override;

    void start();
    // The run stops after its current file and shows nothing more.
    void stopAndDetach();
    bool isRunning() const;
    bool wait();

signals:
    void finished();

private:
    GuiBridge bridge_;
    std::atomic<bool> stop_{false};
    std::unique_ptr<QThread> thread_;
};

// The workers of all runs the program has started; quitting stops them and
// waits for them. Owned by the main window, not a global.
class WorkerRegistry : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~WorkerRegistry() override;
    // Starts a worker and keeps it until its thread has ended.
    RunWorker* start(RunWorker::Body body);
    // Each run stops after its current file; returns when all have ended.
    void stopAllAndWait();
    // Each run stops after its current file, at once: allEnded() follows
    // once every thread has ended (its record written).
    void stopAll();
    int running() const;

signals:
    void allEnded();  // the last running worker's thread has ended

private:
    std::vector<std::unique_ptr<RunWorker>> workers_;
};

}  // namespace zelm::app::run_windows
