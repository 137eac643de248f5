/*
 * Prepares the folders that a run's files lie in, reducing the listing to its distinct folders so
 * that each is handled once.
 */
#include "run_folders.h"

#include "files/path_parts.h"
#include "files/temporary_files.h"

#include <QSet>

namespace zelm::runs {

void removeStaleTemporaries(const files::ListedFiles& files)
{
    QSet<QString> folders;
    QSet<QString> listed;
    for (const files::ListedFile& file : files) {
        listed.insert(file.path);
        folders.insert(files::PathParts::of(file.path).folder);
    }
    // Starts only after the whole listing is collected, so the paths to spare are complete for the
    // first folder too.
    for (const QString& folder : folders)
        files::removeStaleTemporaries(folder, listed);
}

QMap<QString, qint64> clockOffsetsOf(const files::ListedFiles& files, files::OutputWriter& writer)
{
    QMap<QString, qint64> offsets;
    for (const files::ListedFile& file : files) {
        const QString folder = files::PathParts::of(file.path).folder;
        // Ten files in one folder ask the writer once.
        if (!offsets.contains(folder))
            offsets.insert(folder, writer.clockOffsetMs(folder));
    }
    return offsets;
}

}  // namespace zelm::runs
