#include "file_listing.h"

#include <QDir>
#include <algorithm>

namespace zelm::runs {
namespace {

const QStringList groupSuffixes = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".docx")};

QStringList listGroups(const QString& folder, const QString& prefix)
{
    QDir dir(folder);
    QStringList names;
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Dirs | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QFileInfo& entry : entries) {
        // Pipes, devices and sockets are no files to convert, and opening
        // some of them waits for ever. (A broken link stays: it fails as itself.)
        if (entry.exists() && !entry.isFile() && !entry.isDir())
            continue;
        if (!entry.fileName().startsWith(u'.'))
            names.append(entry.fileName());
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const QString upperA = a.toUpper();
        const QString upperB = b.toUpper();
        if (upperA != upperB)
            return upperA < upperB;  // ordinal over UTF-16 code units, as the file system compares
        return a < b;
    });
    QStringList paths;
    for (const QString& suffix : groupSuffixes) {
        for (const QString& name : names) {
            if (name.startsWith(prefix, Qt::CaseInsensitive) && name.endsWith(suffix, Qt::CaseInsensitive))
                paths.append(dir.filePath(name));
        }
    }
    return paths;
}

}  // namespace

QStringList listSources(const QString& folder)
{
    return listGroups(folder, QString());
}

QStringList listEncrypted(const QString& folder)
{
    return listGroups(folder, QStringLiteral("an_"));
}

}  // namespace zelm::runs
