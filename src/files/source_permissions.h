#pragma once
#include <QFileDevice>
#include <QtGlobal>

#include <optional>

namespace zelm::files {

// Who may read a source, as the look its open takes saw it: its outputs may
// let no one read them whom the source kept out. POSIX modes and groups;
// Windows outputs take their folder's rights, and both stay empty there.
struct SourcePermissions {
    std::optional<QFileDevice::Permissions> mode;  // the owner's, group's and others' bits
    std::optional<quint32> group;                  // the id of the file's group
};

}  // namespace zelm::files
