#include "file_listing.h"

#include <QDir>
#include <algorithm>

namespace zelm::runs {
namespace {

const QStringList groupSuffixes = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".docx")};

// The run's files among `entries`: the groups in order, each sorted.
QStringList selectGroups(QFileInfoList entries, const QString& prefix)
{
    entries.removeIf([](const QFileInfo& entry) {
        // Pipes, devices and sockets are no files to convert, and opening
        // some of them waits for ever. (A broken link stays: it fails as itself.)
        return entry.fileName().startsWith(u'.') || (entry.exists() && !entry.isFile() && !entry.isDir());
    });
    std::sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        const QString upperA = a.fileName().toUpper();
        const QString upperB = b.fileName().toUpper();
        if (upperA != upperB)
            return upperA < upperB;  // ordinal over UTF-16 code units, as the file system compares
        return a.fileName() < b.fileName();
    });
    QStringList paths;
    for (const QString& suffix : groupSuffixes) {
        for (const QFileInfo& entry : entries) {
            const QString name = entry.fileName();
            if (name.startsWith(prefix, Qt::CaseInsensitive) && name.endsWith(suffix, Qt::CaseInsensitive))
                paths.append(entry.filePath());
        }
    }
    return paths;
}

QStringList listGroups(const QString& folder, const QString& prefix)
{
    const QDir dir(folder);
    return selectGroups(dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort),
                        prefix);
}

QStringList selectDropped(const QStringList& paths, const QString& prefix)
{
    if (paths.size() == 1 && QFileInfo(paths.front()).isDir())
        return listGroups(paths.front(), prefix);
    QFileInfoList entries;
    for (const QString& path : paths)
        entries.append(QFileInfo(path));
    return selectGroups(entries, prefix);
}

const QString encryptedPrefix = QStringLiteral("an_");

}  // namespace

QStringList listSources(const QString& folder)
{
    return listGroups(folder, QString());
}

QStringList listEncrypted(const QString& folder)
{
    return listGroups(folder, encryptedPrefix);
}

QStringList sourcesDropped(const QStringList& paths)
{
    return selectDropped(paths, QString());
}

QStringList encryptedDropped(const QStringList& paths)
{
    return selectDropped(paths, encryptedPrefix);
}

}  // namespace zelm::runs
