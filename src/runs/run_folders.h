#pragma once
#include "files/listed_file.h"
#include "files/output_writer.h"
#include "run_settings.h"

#include <QMap>

namespace zelm::runs {

// Removes what killed runs left in the folders of `files` (once per folder),
// never one of `files` themselves.
void removeStaleTemporaries(const files::ListedFiles& files);

// The folders of `files` claimed through `writer`, once each, before the
// run's first file: each folder's claim (its owner file) proves that it
// takes outputs and tells its clock, in one step. A folder that `refused`
// names (a seam for tests; may be empty) is not claimed: it counts as
// unwritable, for its reason.
QMap<QString, files::OutputWriter::FolderClaim> claimFolders(const files::ListedFiles& files,
                                                             files::OutputWriter& writer, const WritableCheck& refused);

// The folders of `files` in which no output can be written, each with the
// system's reason, by `whyNotWritable` (once per folder).
QMap<QString, QString> unwritableFoldersOf(const files::ListedFiles& files, const WritableCheck& whyNotWritable);
// How many folders `files` lie in.
qsizetype folderCountOf(const files::ListedFiles& files);

}  // namespace zelm::runs
