#pragma once
#include "deferred_outputs.h"
#include "file_step.h"
#include "kinds/failure.h"
#include "kinds/output_writer.h"
#include "run_types.h"

#include <QDateTime>
#include <QStringList>

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>

namespace zelm::runs {

// Where a run reads the time for each file's stamp (a seam for tests).
using Clock = std::function<QDateTime()>;
QDateTime localNow();

// What an encryption and a decryption do differently with one file. The run
// loop calls convert() on worker threads, each file once and on one thread;
// the rest on the loop's own thread, in the listing's order. `index` is the
// file's place in the listing.
class FileJob {
public:
    virtual ~FileJob() = default;
    // Converts one file; its outputs wait in `outputs` to be written. May
    // throw kinds::StopRequested: the run ends there, with nothing of it written.
    virtual void convert(const FileStep& file, std::size_t index, int thread, DeferredOutputs& outputs) = 0;
    // Whether the file, as converted, ends the run: its report is the last.
    virtual bool endsRun(std::size_t index) const = 0;
    // The file's outputs are written, or one failed (`outputFailure`): its
    // report is complete, and returned to be told.
    virtual const FileReport& conclude(std::size_t index, const std::optional<kinds::Failure>& outputFailure) = 0;
};

// Drives one run over the listed files. Before each file: the stop check,
// then its clock reading (its step starts now). Conversions may run beside
// the next files' on several threads; converted files are written in groups,
// strictly in the listing's order, and each file's report then goes to the
// observer. Ends after a report that ends the run; files converted beyond it
// leave nothing behind.
class RunLoop {
public:
    RunLoop(QStringList files, Clock clock, int threads);

    struct Ended {
        bool stopped = false;       // asked to stop before its last file
        std::size_t concluded = 0;  // files concluded: the first ones of the listing
    };
    Ended run(FileJob& job, kinds::OutputWriter& writer, RunObserver& observer, const std::atomic<bool>& stop) const;

private:
    QStringList files_;
    Clock clock_;
    int threads_;
};

}  // namespace zelm::runs
