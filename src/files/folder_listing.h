#pragma once
#include "listed_file.h"

#include <optional>

namespace zelm::files {

// The files of one folder (not its subfolders) that a run may take, in no
// particular order, or why the folder could not be read whole: an error part
// way through a directory read (a dropped connection to a share) refuses the
// whole listing. Folders, pipes, devices and sockets are never listed, nor
// are names that are never sources (isNeverASource) and, on Windows, hidden
// and system files. A name this system cannot spell is listed all the same
// (ListedFile::spellable), so that the run reports it instead of passing over
// it; so is a link, which a run never follows.
struct FolderRead {
    ListedFiles files;
    std::optional<QString> unreadable;  // the system's reason, when the folder could not be read whole
};
FolderRead readFolder(const QString& folder);

// Names no run takes: ours and other programs' hidden files, and the owner
// file that Word and Excel keep beside an open document ("~$…").
bool isNeverASource(const QString& name);

// Sorts files as Windows lists a folder: case-insensitive, ordinal.
void sortAsWindowsLists(ListedFiles& files);

}  // namespace zelm::files
