#include "run_folders.h"

#include "file_listing.h"
#include "output_names.h"

#include <QSet>

namespace zelm::runs {

void removeStaleTemporaries(const QStringList& files)
{
    QSet<QString> folders;
    QSet<QString> listed;
    for (const QString& path : files) {
        listed.insert(displayPath(path));
        folders.insert(PathParts::of(displayPath(path)).folder);
    }
    for (const QString& folder : folders)
        files::removeStaleTemporaries(folder, listed);
}

QMap<QString, qint64> clockOffsetsOf(const QStringList& files, files::OutputWriter& writer)
{
    QMap<QString, qint64> offsets;
    for (const QString& path : files) {
        const QString folder = PathParts::of(displayPath(path)).folder;
        if (!offsets.contains(folder))
            offsets.insert(folder, writer.clockOffsetMs(folder));
    }
    return offsets;
}

}  // namespace zelm::runs
