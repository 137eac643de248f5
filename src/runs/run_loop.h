#pragma once
#include "files/failure.h"
#include "files/source_file.h"
#include "kinds/file_kind.h"
#include "run_file.h"
#include "run_settings.h"
#include "run_types.h"

#include <atomic>
#include <cstddef>
#include <optional>

namespace zelm::runs {

// What an encryption and a decryption do differently with one file. The run
// loop calls convert() on a worker thread, each file once; the rest on the
// loop's own thread, in the listing's order. A file's report lives in the
// job, at the file's place in the listing (RunFile::index).
class FileJob {
public:
    virtual ~FileJob() = default;
    // Starts the file's report. False when its name alone decides how it
    // ends (an an file given to an encryption, a name not recognised).
    virtual bool takes(const RunFile& file) = 0;
    // The file cannot reach a handler: a name this system cannot spell, a
    // link, a suffix no kind has.
    virtual void refuse(const RunFile& file, const files::Failure& failure) = 0;
    // The limits of its kind that the file is read within (a source's, or an
    // an file's).
    virtual kinds::ReadLimits readLimits(const kinds::FileKind& kind) const = 0;
    // Converts one file's bytes, as the loop read them, with its kind, and
    // adds the outputs to write to the file's; false when the run was asked
    // to stop inside the file (the run ends there, with nothing of it written).
    virtual bool convert(RunFile& file, files::SourceBytes source, kinds::Conversion& conversion) = 0;
    // Whether the file, as converted, ends the run: its report is the last.
    virtual bool endsRun(std::size_t index) const = 0;
    // The file's outputs are written, or one failed (`outputFailure`): its
    // report is complete, and returned to be told.
    virtual const FileReport& conclude(std::size_t index, const std::optional<files::Failure>& outputFailure) = 0;
};

// Drives one run over the listed files. A file's journey:
//  1. taken up, on the loop's thread in the listing's order: the stop
//     check, its clock reading (RunFile), the job's look at its name, and
//     the checks before any handler (a name that cannot be spelled, a link,
//     a kind for its suffix);
//  2. on one of the worker threads (RunSettings::threads; one worker is the
//     same path): read within its kind's limits (files::readSource: one
//     version, its mode and group), converted by its kind, bytes to bytes,
//     and its outputs staged to temporary files by that worker at once,
//     beside the other files' (their bytes in the listing's order);
//  3. made durable and named with the files staged beside it, a group at a
//     time, several of its files at once on threads of their own
//     (GroupNaming), while the loop takes up, and the workers convert and
//     stage, the files after them; once the group is named, its reports are
//     told to the observer on the loop's thread, strictly in the listing's
//     order.
// First the loop clears what killed runs left in the files' folders and
// claims them for this run (its writer's temporary files); the claims end
// with the loop. It ends after a report that ends the run; files converted
// beyond it leave nothing behind (what they staged is removed). The observer is called on the loop's
// thread only.
class RunLoop {
public:
    explicit RunLoop(const RunSettings& settings) : settings_(settings) {}

    struct Ended {
        bool stopped = false;       // asked to stop before its last file
        std::size_t concluded = 0;  // files concluded: the first ones of the listing
    };
    Ended run(FileJob& job, RunObserver& observer, const std::atomic<bool>& stop) const;

private:
    const RunSettings& settings_;
};

}  // namespace zelm::runs
