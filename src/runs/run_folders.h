#pragma once
#include "files/output_writer.h"

#include <QMap>
#include <QStringList>

namespace zelm::runs {

// Removes what killed runs left in the folders of `files` (once per folder),
// never one of `files` themselves.
void removeStaleTemporaries(const QStringList& files);

// For each folder of `files`: how far its file system's clock is from this
// PC's, as the run's writer found it when it claimed the folder.
QMap<QString, qint64> clockOffsetsOf(const QStringList& files, files::OutputWriter& writer);

}  // namespace zelm::runs
