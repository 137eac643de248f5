#pragma once
#include "files/failure.h"
#include "files/listed_file.h"
#include "files/output_writer.h"
#include "files/source_permissions.h"
#include "kinds/file_kind.h"
#include "output_names.h"

#include <QByteArray>
#include <QDateTime>

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

namespace zelm::runs {

// One file of a run, from the moment the loop takes it up to its report.
// First what is known of it before it is read: what the listing learnt, its
// place in the listing, its clock reading (once per file, before any check
// of its name), the parts of its path, its name read as an an file's and the
// kind of its suffix; its path is cut and its name read here, once, and the
// jobs and the output names take them from here. Then what it becomes on its
// way: its outputs as its conversion made them, held by the worker that
// converted it until it stages them, then as staged (written, not yet
// durable, not yet named), and the first failure of one. The loop holds it,
// and the naming while its group is named, until its report.
struct RunFile {
    files::ListedFile listed;
    std::size_t index = 0;
    QString path;  // as it is shown and opened
    QString stamp;
    PathParts parts;
    std::optional<QString> innerStem;       // of an an file's name (runs::innerStem): its fu name is made of it
    const kinds::FileKind* kind = nullptr;  // none: no kind has its suffix

    // Each output's wanted name and bytes, in the order made; named in the
    // listing's order, so that their names (" (2)" included) are what a run
    // of one file after another gives.
    std::vector<std::pair<PathParts, QByteArray>> outputs;
    files::SourcePermissions sourcePermissions;  // its mode and group as its reading saw them: its outputs take them
    std::vector<files::OutputWriter::Staged> staged;  // its outputs in temporary files, once converted
    std::optional<files::Failure> outputFailure;      // set when an output could not be written or named
    bool stopped = false;                             // asked to stop inside it: nothing of it is written, no report
    bool converted = false;  // set under the loop's lock once a worker has converted and staged it

    RunFile(const files::ListedFile& file, std::size_t place, const QDateTime& clockReading);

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
