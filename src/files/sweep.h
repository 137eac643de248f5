#pragma once
#include <QSet>
#include <QString>
#include <QStringList>

namespace zelm::files {

// The sweep: what killed runs left in `folder` is removed, so that a run
// killed mid-write (a decryption's temporary file holds plain text) leaves
// nothing behind for long, and no empty file under an output's name.
//
// What it removes, and why that is safe with runs on other PCs at work in
// the same shared folder, whatever their clocks say:
// - a run's temporary files (temporary_names.h), with the empty files its
//   reservation notes name (reservation_note.h), only when the run no longer
//   holds its owner file (owner_file.h): nobody here holds it, and nobody
//   has renewed it for minutes by the file system's own clock (a lock may
//   never leave the PC that took it, but the renewals reach the server); the
//   owner file goes with them. Where the owner file is gone, at once: a live
//   run makes its owner file before its first temporary file, and holds it
//   to its end;
// - an owner file still empty (a run is creating it this moment) is left
//   alone until its run's files are old;
// - temporary files of the older form (of no run), and looks at a folder
//   (".clock") left by a killed look, once nothing has written to them for
//   two minutes by the file system's own clock: each is written in one
//   piece and renamed or removed at once.
// A file named in `keep` (a run's own listed files) is never removed, and
// nothing outside `folder` ever is: a reservation note naming anything but
// a plain file name is only removed itself. Links and folders are passed over.
void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep = {});
// The same over names of `folder` already read (a listing's, so that the
// folder is read once): those of ours among them (temporaryPrefix) are
// judged as above. Returns the paths removed, the reserved empty files
// among them, which the listing then leaves out.
QSet<QString> removeStaleTemporariesAmong(const QString& folder, const QStringList& names,
                                          const QSet<QString>& keep = {});

}  // namespace zelm::files
