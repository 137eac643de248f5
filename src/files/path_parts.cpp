/*
 * Cuts a path by position, at its last separator first, so that dots in folder names never count.
 */
#include "path_parts.h"

namespace zelm::files {

PathParts PathParts::of(const QString& path)
{
    PathParts parts;
    qsizetype slash = path.lastIndexOf(u'/');
#ifdef Q_OS_WIN
    slash = qMax(slash, path.lastIndexOf(u'\\'));
#endif
    parts.folder = slash < 0 ? QString() : path.left(slash);
    // Without a separator, slash is -1 and the whole path is the name.
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot <= 0) {
        parts.stem = name;
    } else {
        parts.stem = name.left(dot);
        parts.suffix = name.mid(dot);
    }
    return parts;
}

}  // namespace zelm::files
