#pragma once
#include "cipher/key_params.h"
#include "file_step.h"
#include "files/failure.h"
#include "files/output_writer.h"
#include "handler_access.h"
#include "kinds/file_kind.h"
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
    // Converts one file, its outputs kept in the conversion's outputs. May
    // throw files::StopRequested: the run ends there, with nothing of it written.
    virtual void convert(const FileStep& file, std::size_t index, FileConversion& conversion) = 0;
    // Whether the file, as converted, ends the run: its report is the last.
    virtual bool endsRun(std::size_t index) const = 0;
    // The file's outputs are written, or one failed (`outputFailure`): its
    // report is complete, and returned to be told.
    virtual const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) = 0;
};

// What a run loop works with, fixed when it starts.
struct RunSetup {
    QStringList files;  // in the listing's order
    Clock clock = localNow;
    int threads = 1;
    cipher::KeyParams key;
    QString lineEnd;
    kinds::UnitEncoder encoder = kinds::encodeUnit;
    files::OutputWriter* writer = nullptr;  // none: the loop writes through a writer of its own
};

// Drives one run over the listed files. First it clears what killed runs
// left in the files' folders and claims them for this run (its writer's
// temporary files). Then, before each file: the stop check, and its clock
// reading (its step starts now). Conversions may run beside the next files'
// on several threads; converted files are written in groups, strictly in the
// listing's order, and each file's report then goes to the observer. Ends
// after a report that ends the run; files converted beyond it leave nothing
// behind. The claims end with the loop.
class RunLoop {
public:
    explicit RunLoop(RunSetup setup);

    struct Ended {
        bool stopped = false;       // asked to stop before its last file
        std::size_t concluded = 0;  // files concluded: the first ones of the listing
    };
    Ended run(FileJob& job, RunObserver& observer, const std::atomic<bool>& stop) const;

private:
    Ended convertAndWrite(FileJob& job, HandlerAccess& handlers, files::OutputWriter& writer, RunObserver& observer,
                          const std::atomic<bool>& stop) const;

    RunSetup setup_;
};

}  // namespace zelm::runs
