#pragma once
#include <QString>

namespace zelm::files {

// The names of a run's hidden files in a folder where it writes. Every one
// begins with ".zelm-" and says whose it is, so that the sweep (sweep.h)
// asks the right run before it removes anything:
//   ".zelm-<run>.owner"        the run's owner file (owner_file.h)
//   ".zelm-<run>-<n>-<x>.tmp"  an output being written, <n> counting the run's temporary files
//   "<temporary>.name"         a reservation note beside one (reservation_note.h)
//   ".zelm-<x>.clock"          a look at the folder (folder_probes.h), gone a moment later
// Earlier versions wrote ".zelm-<x>.tmp", of no run: only their age tells
// whether their writer is done with them.
inline const QString temporaryPrefix = QStringLiteral(".zelm-");
inline const QString ownerSuffix = QStringLiteral(".owner");
inline const QString clockSuffix = QStringLiteral(".clock");

// A new random name (base 36), for a run or a probe: no two PCs that share
// a folder pick the same one.
QString randomName();

// Where the owner file of `run` is in `folder`.
QString ownerFileIn(const QString& folder, const QString& run);

// The run a name of ours belongs to: ".zelm-<run>-<n>.tmp…" and
// ".zelm-<run>.owner" give <run>; the older form, none.
QString runOf(const QString& name);

}  // namespace zelm::files
