#pragma once
#include <QStringList>

namespace zelm::runs {

// The entries of one folder (not its subfolders) for a run: the .txt group,
// then .csv, then .docx, each matched without regard to letter case and sorted
// as Windows lists a folder (case-insensitive, ordinal). Matching subfolders
// are listed too; names beginning with a dot are not.
QStringList listSources(const QString& folder);
// The same for names that begin with "an_" (in any letter case).
QStringList listEncrypted(const QString& folder);

// What a run takes from paths dropped on the main window: a single folder is
// listed as above; otherwise those of the paths that the listing would take,
// in its order.
QStringList sourcesDropped(const QStringList& paths);
QStringList encryptedDropped(const QStringList& paths);

}  // namespace zelm::runs
