#pragma once
#include "app/log.h"
#include "gui_bridge.h"
#include "runs/run_types.h"

#include <atomic>
#include <functional>
#include <memory>

namespace zelm::app::run_windows {

// Hands a run's progress to its window through the bridge, called on the
// run's thread, which never waits for the window here; per-file failure
// details go to the error output only.
class BridgedObserver final : public zelm::runs::RunObserver {
public:
    BridgedObserver(GuiBridge& bridge, std::function<void()> onHandOver, std::shared_ptr<std::atomic<int>> filesDone)
        : bridge_(bridge), onHandOver_(std::move(onHandOver)), filesDone_(std::move(filesDone))
    {}

    void handingToHandler() override { bridge_.post(onHandOver_); }
    void fileEnded(const zelm::runs::FileReport& report) override
    {
        ++*filesDone_;
        if (!report.detail.isEmpty())
            qCWarning(app::lcRuns, "%s: %s", qUtf8Printable(report.path), qUtf8Printable(report.detail));
    }

private:
    GuiBridge& bridge_;
    std::function<void()> onHandOver_;
    std::shared_ptr<std::atomic<int>> filesDone_;  // read by the window's progress bar
};

}  // namespace zelm::app::run_windows
