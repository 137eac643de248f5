#pragma once
#include "kinds/file_kind.h"
#include "output_names.h"
#include "run_types.h"

#include <functional>

namespace zelm::runs {

// Removes what killed runs left in the folders of `files` (once per folder).
void removeStaleTemporaries(const QStringList& files);

// One file of a run as the worker takes it up: its clock reading (once per
// file, before any check of its name) and the parts of its path.
struct FileStep {
    QString stamp;
    PathParts parts;
    FileReport report;

    FileStep(const QString& path, const QDateTime& clockReading);

    // Hands the file to the handler of its suffix through `call`, telling the
    // observer the first time a run does so. Returns how the call ended; a
    // failure's text goes to the report.
    enum class Ending { Returned, ReadFailure, Failed };
    Ending callHandler(RunObserver& observer, bool& handedOver,
                       const std::function<void(const kinds::FileKind& handler)>& call);
};

}  // namespace zelm::runs
