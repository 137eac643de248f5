#pragma once
#include "cipher/key_params.h"
#include "files/listed_file.h"
#include "files/output_writer.h"
#include "kinds/file_kind.h"
#include "worker_pool.h"

#include <QDateTime>

#include <functional>
#include <optional>

namespace zelm::runs {

// Where a run reads the time for each file's stamp (a seam for tests).
using Clock = std::function<QDateTime()>;
QDateTime localNow();

// Why no output can be written in a folder, or nothing when one can
// (files::whyNotWritable, for a listing; a seam for tests, as root writes anywhere).
using WritableCheck = std::function<std::optional<QString>(const QString& folder)>;

// What every run works with, in either direction: filled once by its front
// end, then read by reference by the run loop; each file's conversion takes
// its line end and unit encoder.
struct RunSettings {
    cipher::KeyParams key;
    files::ListedFiles files;                              // run order
    QString lineEnd = text::platformTextFormat().lineEnd;  // of the outputs that carry one
    kinds::UnitEncoder encoder = kinds::encodeUnit;  // a seam for tests of the check that follows every encryption
    Clock clock = localNow;
    int threads = defaultThreads();         // files in flight: each read, converted and staged by a
                                            // worker of its own; tests that count ask for 1
    files::OutputWriter* writer = nullptr;  // a seam for tests; none: the run writes through its own
    WritableCheck whyNotWritable;  // a seam: a folder it names is refused; the run's claim of a folder tells the rest
};

}  // namespace zelm::runs
