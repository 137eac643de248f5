#pragma once
#include <QFileDevice>
#include <QFileInfo>
#include <QList>
#include <QString>

#include <optional>

namespace zelm::files {

// One file as a folder listing (or a drop) found it. What the listing learnt
// travels with the file, so that a run does not ask the file system again.
struct ListedFile {
    QString path;           // absolute; for a name this system cannot spell, its lossy spelling
    bool spellable = true;  // false: the name cannot be spelled here, and no file opens by `path`
    bool link = false;      // a symbolic link, junction or other reparse point: never read

    QString fileName() const;
    // A path described by one look at it, as a drop or a test names it.
    static ListedFile at(const QString& path);
};

using ListedFiles = QList<ListedFile>;

// The permissions of a file's owner, group and others, from what `info` has
// learnt or learns with its first question (no probes of what this user may
// do with it); none where it cannot be looked at. POSIX modes: Windows
// outputs take their folder's rights.
std::optional<QFileDevice::Permissions> modeOf(const QFileInfo& info);

}  // namespace zelm::files
