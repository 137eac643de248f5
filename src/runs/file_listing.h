#pragma once
#include <QStringList>

namespace zelm::runs {

// The regular files of one folder (not its subfolders) for a run: the .txt
// group, then .csv, then .docx, each matched without regard to letter case and
// sorted as Windows lists a folder (case-insensitive, ordinal). Folders,
// pipes, devices and sockets are never listed, nor are names beginning with a
// dot. A file whose name this system cannot spell (bytes that are not valid
// in its encoding, from an old archive or share) is listed all the same,
// marked, so that the run reports it instead of passing over it.
QStringList listSources(const QString& folder);
// The same for names that begin with "an_" (in any letter case).
QStringList listEncrypted(const QString& folder);

// What a run takes from paths dropped on the main window: a single folder is
// listed as above; otherwise those of the paths that the listing would take,
// in its order.
QStringList sourcesDropped(const QStringList& paths);
QStringList encryptedDropped(const QStringList& paths);

// Whether a listed path is one whose name cannot be spelled here: no file can
// be opened by it, and the run fails it as a file it cannot read.
bool isUnrepresentable(const QString& listedPath);
// A listed path as it can be shown (the lossy spelling for such a name).
QString displayPath(const QString& listedPath);

}  // namespace zelm::runs
