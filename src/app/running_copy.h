#pragma once
#include "start_request.h"

#include <QFileSystemWatcher>
#include <QLockFile>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace zelm::app {

// One zelm per working folder. The first start for a conf folder holds that
// folder's lock for as long as it runs and takes the requests that later
// starts leave beside the lock: a start with paths asks for their run, one
// without only for the main window to come to the front. Qt Core alone (a
// lock file and request files written whole), since a local socket is not in
// every build's Qt.

// Where one conf folder's lock and requests lie: the user's temporary folder,
// named by a hash of the conf folder's absolute path and the user's home.
QString handOverFolder(const QString& confFolder);

class RunningCopy final : public QObject {
public:
    explicit RunningCopy(QString folder);
    ~RunningCopy() override;
    RunningCopy(const RunningCopy&) = delete;
    RunningCopy& operator=(const RunningCopy&) = delete;

    // Takes the lock unless a live zelm holds it (a lock left by one that is
    // gone counts as free). True once this process holds it.
    bool claim();
    bool claimed() const { return lock_ && lock_->isLocked(); }
    // While this process holds the lock: takes every request already left and
    // each one that comes, in the order they were left, and hands it to
    // `take` on this thread, for as long as `open()` says so. Once it does not
    // (the program is quitting), lets the lock go, so that the next start
    // runs on its own instead of waiting for this one.
    void serve(std::function<void(const StartRequest&)> take, std::function<bool()> open);
    QString folder() const { return folder_; }

private:
    void takeWaiting();
    void stepAside();

    QString folder_;
    std::unique_ptr<QLockFile> lock_;
    std::function<void(const StartRequest&)> take_;
    std::function<bool()> open_;
    QFileSystemWatcher watcher_;
    QTimer fallback_;  // where the folder's changes are not reported (shares, Wine)
    bool taking_ = false;
    bool again_ = false;
};

enum class HandOver {
    Taken,     // the running copy has it: this start ends
    NotTaken,  // this start goes on by itself
};

// How long a later start waits for the running copy to take its request.
inline constexpr std::chrono::milliseconds handOverPatience{5000};

// From a later start whose `copy` could not claim the lock: leaves `request`
// (its relative paths made absolute against this process's current folder)
// and waits up to `patience` for the running copy to take it. When it is not
// taken (the running copy hangs), or the lock comes free meanwhile (it ended
// or is quitting: `copy` holds the lock then), the request is withdrawn and
// the answer is NotTaken.
HandOver handOver(RunningCopy& copy, const StartRequest& request,
                  std::chrono::milliseconds patience = handOverPatience);

}  // namespace zelm::app
