#include "file_listing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelm::runs {
namespace {

const QStringList groupSuffixes = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".docx")};
const QString encryptedPrefix = QStringLiteral("an_");
// Marks a listed path whose name this system cannot spell (see isUnrepresentable).
constexpr QChar unrepresentableMark = QChar(0);

// One entry of a folder as a run sees it.
struct Entry {
    QString name;  // as this system spells it; lossy when `representable` is false
    QString path;
    bool representable = true;
};

// The run's files among `entries`: the groups in order, each sorted as
// Windows lists a folder (case-insensitive, ordinal).
QStringList selectGroups(std::vector<Entry> entries, const QString& prefix)
{
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const QString upperA = a.name.toUpper();
        const QString upperB = b.name.toUpper();
        if (upperA != upperB)
            return upperA < upperB;  // ordinal over UTF-16 code units, as the file system compares
        return a.name < b.name;
    });
    QStringList paths;
    for (const QString& suffix : groupSuffixes) {
        for (const Entry& entry : entries) {
            if (entry.name.startsWith(prefix, Qt::CaseInsensitive) && entry.name.endsWith(suffix, Qt::CaseInsensitive))
                paths.append(entry.representable ? entry.path : unrepresentableMark + entry.path);
        }
    }
    return paths;
}

// The regular files of a folder (links to regular files too), without those
// whose name begins with a dot. Read with the standard library, which gives
// every name as the file system holds it: a name that is not valid in this
// system's encoding is kept, marked, instead of being dropped.
std::vector<Entry> regularFilesIn(const QString& folder)
{
    std::vector<Entry> entries;
    std::error_code error;
#ifdef Q_OS_WIN
    const std::filesystem::path root(QDir::toNativeSeparators(folder).toStdWString());
#else
    const std::filesystem::path root(QFile::encodeName(folder).toStdString());
#endif
    for (std::filesystem::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        if (!it->is_regular_file(statusError))
            continue;  // folders, pipes, devices, sockets and broken links are no sources
        Entry entry;
        const std::filesystem::path fileName = it->path().filename();
#ifdef Q_OS_WIN
        entry.name = QString::fromStdWString(fileName.native());
#else
        const std::string& raw = fileName.native();
        entry.name = QFile::decodeName(QByteArray::fromStdString(raw));
        entry.representable = QFile::encodeName(entry.name).toStdString() == raw;
#endif
        if (entry.name.startsWith(u'.'))
            continue;
        entry.path = QDir(folder).filePath(entry.name);
        entries.push_back(std::move(entry));
    }
    return entries;
}

QStringList listGroups(const QString& folder, const QString& prefix)
{
    return selectGroups(regularFilesIn(folder), prefix);
}

QStringList selectDropped(const QStringList& paths, const QString& prefix)
{
    if (paths.size() == 1 && QFileInfo(paths.front()).isDir())
        return listGroups(paths.front(), prefix);
    std::vector<Entry> entries;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (info.isFile() && !info.fileName().startsWith(u'.'))
            entries.push_back({info.fileName(), info.filePath(), true});
    }
    return selectGroups(std::move(entries), prefix);
}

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

bool isUnrepresentable(const QString& listedPath)
{
    return listedPath.startsWith(unrepresentableMark);
}

QString displayPath(const QString& listedPath)
{
    return isUnrepresentable(listedPath) ? listedPath.mid(1) : listedPath;
}

}  // namespace zelm::runs
