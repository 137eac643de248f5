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

}  // namespace zelm::runs
