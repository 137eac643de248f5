#pragma once
#include "cipher/unit_codec.h"
#include "file_step.h"
#include "kinds/output_writer.h"
#include "run_types.h"
#include "text/encoding.h"

#include <atomic>

namespace zelm::runs {

struct DecryptSettings {
    cipher::KeyParams key;
    QStringList files;  // run order
    QString lineEnd = text::platformTextFormat().lineEnd;
    Clock clock = localNow;
};

// One decryption run (`win_info` with `m18d`): every recognised an file in
// order, each through the handler of its kind. A file that cannot be read at
// all ends the run; any other failure only sets the failure flag.
class DecryptRun {
public:
    explicit DecryptRun(DecryptSettings settings, kinds::OutputWriter* writer = nullptr);
    // It points into itself (`writer_` may be `&ownWriter_`): never copied or moved.
    DecryptRun(const DecryptRun&) = delete;
    DecryptRun& operator=(const DecryptRun&) = delete;
    DecryptSummary run(RunObserver& observer, const std::atomic<bool>& stop);

private:
    DecryptReport m18d(const FileStep& file, HandlerCaller& handlers, const std::atomic<bool>& stop);

    DecryptSettings settings_;
    cipher::Cipher cipher_;
    kinds::OutputWriter ownWriter_;
    kinds::OutputWriter* writer_;
};

}  // namespace zelm::runs
