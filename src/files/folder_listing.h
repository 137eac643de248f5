#pragma once
#include "failure.h"
#include "listed_file.h"

namespace zelm::files {

// The files of one folder (not its subfolders) that a run may take, in no
// particular order, or why the folder could not be read whole: an error part
// way through a directory read (a dropped connection to a share) refuses the
// whole listing, with NoPermission or ReadFailed and the system's reason
// alone as its detail (the listing's refusal names the folder). Folders,
// pipes, devices and sockets are never listed, nor are names that are never
// sources (isNeverASource) and, on Windows, hidden and system files. A name
// this system cannot spell is listed all the same (ListedFile::spellable), so
// that the run reports it instead of passing over it; so is a link, which a
// run never follows. What killed runs left in the folder is cleared away from
// the same read (the sweep, sweep.h): the folder is read once, and no file it
// lists is one the sweep removed.
Result<ListedFiles> readFolder(const QString& folder);

// Names no run takes: ours and other programs' hidden files, and the owner
// file that Word and Excel keep beside an open document ("~$…").
bool isNeverASource(const QString& name);

// Sorts files as Windows lists a folder: case-insensitive, ordinal.
void sortAsWindowsLists(ListedFiles& files);

}  // namespace zelm::files
