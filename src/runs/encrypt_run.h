#pragma once
#include "cipher/unit_codec.h"
#include "config/conf_folder.h"
#include "file_step.h"
#include "kinds/file_kind.h"
#include "kinds/output_writer.h"
#include "run_types.h"

#include <atomic>
#include <vector>

namespace zelm::runs {

// Everything one encryption run works with, fixed when it starts.
struct EncryptSettings {
    cipher::KeyParams key;
    bool makeGeCopies = false;  // `getf`
    QStringList files;          // run order
    config::ConfFolder conf;    // where the result log goes
    QString lineEnd = text::platformTextFormat().lineEnd;
    Clock clock = localNow;
    kinds::UnitEncoder encoder = kinds::encodeUnit;  // a seam for tests of the check after encrypting
    // Files converted at once. The front ends take defaultThreads(); one
    // converts each file after the last, for seams that count.
    int threads = 1;
};

// The result log of a run: each file's name and message, in run order.
QList<config::ResultLogEntry> resultLog(const EncryptSummary& summary);

// One encryption run (`win_info` with `m18e`): every file in order, each
// through the handler of its kind, with its ge copy; then the result log.
// A file's failure never stops the run. Holds no state outside itself.
class EncryptRun {
public:
    explicit EncryptRun(EncryptSettings settings, kinds::OutputWriter* writer = nullptr);
    // It points into itself (`writer_` may be `&ownWriter_`): never copied or moved.
    EncryptRun(const EncryptRun&) = delete;
    EncryptRun& operator=(const EncryptRun&) = delete;
    // Runs on the caller's thread. `stop` is looked at before each file.
    EncryptSummary run(RunObserver& observer, const std::atomic<bool>& stop);

private:
    // Converts one file; its outputs wait in `prepared` to be written.
    void m18e(const FileStep& file, int thread, HandlerCaller& handlers, const std::atomic<bool>& stop,
              PreparedFile<EncryptReport>& prepared);
    // Writes the outputs of converted files, and says how each ended.
    void commit(std::vector<PreparedFile<EncryptReport>*>& group);

    EncryptSettings settings_;
    std::vector<cipher::Cipher> ciphers_;  // the run's key parameters and block layouts, one per thread
    kinds::OutputWriter ownWriter_;
    kinds::OutputWriter* writer_;
    QMap<QString, qint64> clockOffsets_;  // per folder: its file system's clock less this PC's
    qint64 runStartedMs_ = 0;             // by this PC's clock: a source written since may be being written
};

}  // namespace zelm::runs
