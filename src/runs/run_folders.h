#pragma once
#include "files/listed_file.h"
#include "files/output_writer.h"
#include "run_settings.h"

#include <QMap>

namespace zelm::runs {

// Removes what killed runs left in the folders of `files` (once per folder),
// never one of `files` themselves.
void removeStaleTemporaries(const files::ListedFiles& files);

// For each folder of `files`: how far its file system's clock is from this
// PC's, as the run's writer found it when it claimed the folder.
QMap<QString, qint64> clockOffsetsOf(const files::ListedFiles& files, files::OutputWriter& writer);

// The folders of `files` in which no output can be written, each with the
// system's reason, by `whyNotWritable` (once per folder).
QMap<QString, QString> unwritableFoldersOf(const files::ListedFiles& files, const WritableCheck& whyNotWritable);
// How many folders `files` lie in.
qsizetype folderCountOf(const files::ListedFiles& files);

}  // namespace zelm::runs
