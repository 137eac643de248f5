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
    ListedFile file{.path = path, .link = info.isSymLink() || info.isJunction()};
    if (!file.link && info.exists()) {
        file.size = info.size();
        file.modified = info.lastModified().toUTC();
    }
    return file;
}

QStringList pathsOf(const ListedFiles& files)
{
    QStringList paths;
    paths.reserve(files.size());
    for (const ListedFile& file : files)
        paths.append(file.path);
    return paths;
}

}  // namespace zelm::files
