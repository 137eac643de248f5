#pragma once
#include "config/conf_folder.h"
#include "run_settings.h"
#include "run_types.h"

#include <atomic>

namespace zelm::runs {

// Everything one encryption run works with, fixed when it starts.
struct EncryptSettings {
    RunSettings run;
    bool makeGeCopies = false;  // `getf`
    config::ConfFolder conf;    // where the result log goes
};

// One encryption run (`win_info` with `m18e`): every file in order, each
// through the handler of its kind, with its ge copy; then the result log.
// A file's failure never stops the run. A value: everything a run changes
// lives in run() and ends with it.
class EncryptRun {
public:
    explicit EncryptRun(EncryptSettings settings) : settings_(std::move(settings)) {}
    // Runs on the caller's thread. `stop` is looked at before each file.
    EncryptSummary run(RunObserver& observer, const std::atomic<bool>& stop) const;

private:
    EncryptSettings settings_;
};

}  // namespace zelm::runs
