/*
 * Turns one listed path and clock reading into a file's step.
 */
#include "file_step.h"

#include "file_listing.h"

#include <QFileInfo>

namespace zelm::runs {

FileStep::FileStep(const QString& listedPath, const QDateTime& clockReading)
    : path(displayPath(listedPath)), stamp(timeStamp(clockReading)), parts(PathParts::of(path)),
      unrepresentable(isUnrepresentable(listedPath)), link(isLink(listedPath))
{
#ifndef Q_OS_WIN
    // QFileInfo follows links, so a link would yield its target's permissions.
    if (!unrepresentable && !link)
        permissions = QFileInfo(path).permissions();
#endif
}

}  // namespace zelm::runs
