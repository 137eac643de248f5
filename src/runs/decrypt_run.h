#pragma once
#include "run_settings.h"
#include "run_types.h"

#include <atomic>
#include <optional>

namespace zelm::runs {

// Everything one decryption run works with, fixed when it starts.
struct DecryptSettings {
    RunSettings run;
    // The key as earlier versions read a key file with more than its digits
    // (see config::LoadedKey::earlierText): a file the key refuses is tried
    // under it. None where it does not differ.
    std::optional<cipher::KeyParams> earlierKey = std::nullopt;
};

// One decryption run (`win_info` with `m18d`): every recognised an file in
// order, each through the handler of its kind. A file that cannot be read at
// all ends the run; any other failure only sets the failure flag. A value:
// everything a run changes lives in run() and ends with it.
class DecryptRun {
public:
    explicit DecryptRun(DecryptSettings settings) : settings_(std::move(settings)) {}
    DecryptSummary run(RunObserver& observer, const std::atomic<bool>& stop) const;

private:
    DecryptSettings settings_;
};

}  // namespace zelm::runs
