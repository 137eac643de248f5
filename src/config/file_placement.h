#pragma once
#include <QString>
#include <QStringList>

class QFile;

namespace zelm::config {

// How giving a file a name that must not replace anything went.
enum class Placement {
    Placed,                // `from` now has the name `to`
    NameTaken,             // `to` exists; nothing changed
    NoReplaceUnsupported,  // the file system has no way to refuse an existing name atomically
};

// Gives `from` the name `to` unless a file of that name exists, atomically:
// a rename that refuses an existing target where the system has one (Linux's
// RENAME_NOREPLACE, Windows' MoveFileEx without replacing), else a hard link
// and the removal of the old name. Throws SaveError for any other failure,
// with the system's reason.
Placement placeNoReplace(const QString& from, const QString& to);

// Gives `from` the name `to`, replacing whatever has that name: a file, or a
// link itself (a symbolic link; on Windows also a junction's name, which the
// system refuses to replace), never the file that a link names. Throws
// SaveError with the system's reason.
void placeReplacing(const QString& from, const QString& to);

// Whether `path` is a link: a symbolic link, or on Windows a junction.
bool isLink(const QString& path);

// Creates and opens `file` for writing, refusing an existing name; false when
// it cannot. With `ownerOnly`, on POSIX it is readable by its owner alone from
// its first moment; on Windows it takes its folder's inherited rights either way.
bool createNewFile(QFile& file, bool ownerOnly);

// Flushes an open file's written data to its disk. Throws SaveError.
void syncOpenFile(QFile& file, const QString& path);

// Makes the written data of `files` durable, paying for it once where the
// system can: Linux syncs the file system of each folder among them in one
// call; elsewhere each file is flushed to its disk in turn.
// Throws SaveError with the system's reason.
void makeDurable(const QStringList& files);

}  // namespace zelm::config
