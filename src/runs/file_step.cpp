#include "file_step.h"

#include <QSet>

namespace zelm::runs {

QDateTime localNow()
{
    return QDateTime::currentDateTime();
}

void removeStaleTemporaries(const QStringList& files)
{
    QSet<QString> folders;
    for (const QString& path : files)
        folders.insert(PathParts::of(path).folder);
    for (const QString& folder : folders)
        kinds::OutputWriter::removeStaleTemporaries(folder);
}

FileStep::FileStep(const QString& path_, const QDateTime& clockReading)
    : path(path_), stamp(timeStamp(clockReading)), parts(PathParts::of(path_))
{
}

}  // namespace zelm::runs
