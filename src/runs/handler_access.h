#pragma once
#include "cipher/unit_codec.h"
#include "deferred_outputs.h"
#include "file_step.h"
#include "kinds/file_kind.h"
#include "run_types.h"

#include <QMap>

#include <atomic>
#include <vector>

namespace zelm::runs {

// What both runs need to hand a file to the handler of its kind: a cipher
// for each worker thread (the block layouts it builds as it goes are that
// thread's own), the folders' clock offsets, and the run's stop request.
class HandlerAccess {
public:
    struct Setup {
        const cipher::KeyParams& key;
        int threads = 1;
        QString lineEnd;
        kinds::UnitEncoder encoder = kinds::encodeUnit;
        QMap<QString, qint64> clockOffsets;  // per folder: its file system's clock less this PC's
        qint64 runStartedMs = 0;             // by this PC's clock: a source written since may be being written
    };
    HandlerAccess(const Setup& setup, const std::atomic<bool>& stop, RunObserver& observer);

    // The handler of the file's suffix, or null; the observer is told the
    // first time a file of the run reaches one.
    const kinds::FileKind* handlerFor(const FileStep& file);
    // What the handler works with for `file` on worker thread `thread`.
    kinds::HandlerContext contextFor(const FileStep& file, int thread, files::OutputSink& outputs);
    // Why a file had no handler.
    static files::Failure noHandler();

private:
    std::vector<cipher::Cipher> ciphers_;
    QString lineEnd_;
    kinds::UnitEncoder encoder_;
    QMap<QString, qint64> clockOffsets_;
    qint64 runStartedMs_;
    const std::atomic<bool>& stop_;
    RunObserver& observer_;
    std::atomic<bool> told_{false};  // files reach handlers on several threads
};

// What a job converts one file with, on one worker thread: the handler of its
// kind, and the context the handler works in, its outputs kept in `outputs`.
class FileConversion {
public:
    FileConversion(HandlerAccess& handlers, int thread, DeferredOutputs& outputs)
        : handlers_(handlers), thread_(thread), outputs_(outputs)
    {}
    const kinds::FileKind* handlerFor(const FileStep& file) { return handlers_.handlerFor(file); }
    kinds::HandlerContext contextFor(const FileStep& file) { return handlers_.contextFor(file, thread_, outputs_); }
    DeferredOutputs& outputs() { return outputs_; }

private:
    HandlerAccess& handlers_;
    int thread_;
    DeferredOutputs& outputs_;
};

}  // namespace zelm::runs
