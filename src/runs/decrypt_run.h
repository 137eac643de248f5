#pragma once
#include "cipher/unit_codec.h"
#include "file_step.h"
#include "kinds/output_writer.h"
#include "run_types.h"
#include "text/encoding.h"

#include <atomic>
#include <vector>

namespace zelm::runs {

struct DecryptSettings {
    cipher::KeyParams key;
    QStringList files;  // run order
    QString lineEnd = text::platformTextFormat().lineEnd;
    Clock clock = localNow;
    int threads = 1;  // files converted at once (EncryptSettings::threads)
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
    // Converts one file; its output waits in `prepared` to be written.
    void m18d(const FileStep& file, int thread, HandlerCaller& handlers, const std::atomic<bool>& stop,
              PreparedFile<DecryptReport>& prepared);
    // Writes the outputs of converted files, and says how each ended.
    void commit(std::vector<PreparedFile<DecryptReport>*>& group);

    DecryptSettings settings_;
    std::vector<cipher::Cipher> ciphers_;  // one per thread
    kinds::OutputWriter ownWriter_;
    kinds::OutputWriter* writer_;
    QMap<QString, qint64> clockOffsets_;  // per folder: its file system's clock less this PC's
    qint64 runStartedMs_ = 0;             // by this PC's clock: a source written since may be being written
};

}  // namespace zelm::runs
