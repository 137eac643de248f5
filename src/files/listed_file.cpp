#include "listed_file.h"

#include <QFileInfo>

namespace zelm::files {

QString ListedFile::fileName() const
{
    return QFileInfo(path).fileName();
}

ListedFile ListedFile::at(const QString& path)
{
    const QFileInfo info(path);
    return {.path = path, .link = info.isSymLink() || info.isJunction()};
}

std::optional<QFileDevice::Permissions> modeOf(const QFileInfo& info)
{
    // Asked bit by bit, the answers come from the one stat the first one
    // makes (and whether the file is there, after them, too); permissions()
    // would also ask the system what this user may do.
    QFileDevice::Permissions mode;
    for (const QFileDevice::Permission bit : {QFileDevice::ReadOwner, QFileDevice::WriteOwner, QFileDevice::ExeOwner,
                                              QFileDevice::ReadGroup, QFileDevice::WriteGroup, QFileDevice::ExeGroup,
                                              QFileDevice::ReadOther, QFileDevice::WriteOther, QFileDevice::ExeOther}) {
        if (info.permission(bit))
            mode |= bit;
    }
    if (!info.exists())
        return std::nullopt;
    return mode;
}

}  // namespace zelm::files
