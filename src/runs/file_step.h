#pragma once
#include "files/listed_file.h"
#include "kinds/file_kind.h"
#include "output_names.h"

#include <QDateTime>

#include <cstddef>
#include <optional>

namespace zelm::runs {

// One file of a run as the loop takes it up: what the listing learnt of it,
// its place in the listing, its clock reading (once per file, before any
// check of its name), the parts of its path, its name read as an an file's
// and the kind of its suffix. Its path is cut and its name read here, once:
// the jobs and the output names take them from here.
struct FileStep {
    files::ListedFile listed;
    std::size_t index = 0;
    QString path;  // as it is shown and opened
    QString stamp;
    PathParts parts;
    std::optional<QString> innerStem;       // of an an file's name (runs::innerStem): its fu name is made of it
    const kinds::FileKind* kind = nullptr;  // none: no kind has its suffix

    FileStep(const files::ListedFile& file, std::size_t place, const QDateTime& clockReading);

    // Why no handler may have the file, or nothing: a name this system cannot
    // spell (no file opens by it), a link (never read), a suffix of no kind.
    std::optional<files::Failure> whyNoHandler() const;

    // A report of this file, to be filled in with how it ended.
    template <typename Report>
    Report report() const
    {
        Report report;
        report.path = path;
        report.fileName = parts.fileName();
        return report;
    }
};

}  // namespace zelm::runs
