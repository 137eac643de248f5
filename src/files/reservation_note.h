#pragma once
#include <QString>
#include <QStringList>

namespace zelm::files {

// A reservation note: a hidden file beside the temporary files of a run
// ("<temporary name>.name") that names, one per line, the names whose empty
// files the run may hold as reservations (see OutputWriter: where a folder
// has no rename that refuses to replace, an output's name is first taken by
// an empty file, and the output renamed over it). A run killed between the
// two would leave an empty file under an output's name; the note lets the
// sweep remove it with the run's temporary files. Its names are UTF-8,
// without a folder.
//
// A note is a file in a shared folder that anyone may have written, so the
// sweep trusts it only as far as this: a name that is not a plain file name
// of the note's own folder is passed over, and so is a note too long to be
// one of ours.
inline const QString reservationNoteSuffix = QStringLiteral(".name");
// A note longer than this is not one of ours: only the note itself is removed.
inline constexpr qint64 maxReservationNoteBytes = 256 * 1024;

// Whether a reservation note's text is a plain file name in the note's own
// folder: no separator of any platform, no drive, not "." or "..", no device name.
bool isPlainFileName(const QString& name);

// The plain file names (isPlainFileName) that the note at `path` reserves;
// none where it cannot be read or is too long to be one of ours.
QStringList reservedNamesIn(const QString& path);

}  // namespace zelm::files
