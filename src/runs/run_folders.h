#pragma once
#include "files/listed_file.h"
#include "files/output_writer.h"

#include <QMap>

namespace zelm::runs {

// Removes what killed runs left in the folders of `files` (once per folder),
// never one of `files` themselves.
void removeStaleTemporaries(const files::ListedFiles& files);

// For each folder of `files`: how far its file system's clock is from this
// PC's, as the run's writer found it when it claimed the folder.
QMap<QString, qint64> clockOffsetsOf(const files::ListedFiles& files, files::OutputWriter& writer);

}  // namespace zelm::runs
