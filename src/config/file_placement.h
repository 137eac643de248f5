#pragma once
#include <QString>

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
// and the removal of the old name. Throws std::runtime_error for any other
// failure, with the system's reason.
Placement placeNoReplace(const QString& from, const QString& to);

}  // namespace zelm::config
