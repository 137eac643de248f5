#pragma once
#include "cipher/unit_codec.h"
#include "files/output_writer.h"
#include "run_loop.h"
#include "run_types.h"
#include "text/encoding.h"
#include "worker_pool.h"

#include <atomic>
#include <optional>

namespace zelm::runs {

struct DecryptSettings {
    cipher::KeyParams key;
    // The key as earlier versions read a key file with more than its digits
    // (see config::LoadedKey::earlierText): a file the key refuses is tried
    // under it. None where it does not differ.
    std::optional<cipher::KeyParams> earlierKey = std::nullopt;
    QStringList files;  // run order
    QString lineEnd = text::platformTextFormat().lineEnd;
    Clock clock = localNow;
    int threads = defaultThreads();         // files converted at once; tests that count ask for 1
    files::OutputWriter* writer = nullptr;  // a seam for tests; none: the run writes through its own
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
