#include "folder_listing.h"

#include "config/native_path.h"
#include "config/windows_api.h"
#include "sweep.h"
#include "temporary_names.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelm::files {

bool isNeverASource(const QString& name)
{
    return name.startsWith(u'.') || name.startsWith(QStringLiteral("~$"));
}

void sortAsWindowsLists(ListedFiles& files)
{
    std::sort(files.begin(), files.end(), [](const ListedFile& a, const ListedFile& b) {
        const QString nameA = a.fileName();
        const QString nameB = b.fileName();
        const QString upperA = nameA.toUpper();
        const QString upperB = nameB.toUpper();
        if (upperA != upperB)
            return upperA < upperB;  // ordinal over UTF-16 code units, as the file system compares
        return nameA < nameB;
    });
}

namespace {

// What killed runs left among the names read goes (the sweep, from the same
// read), and so does any file the sweep removed from the listing: a name it
// reserved and left empty.
void sweepRead(const QString& folder, const QStringList& ours, ListedFiles& listed)
{
    if (ours.isEmpty())
        return;
    const QSet<QString> removed = removeStaleTemporariesAmong(folder, ours);
    if (!removed.isEmpty())
        listed.removeIf([&](const ListedFile& file) { return removed.contains(file.path); });
}

}  // namespace

#ifdef Q_OS_WIN
// Listed by the wide calls in the long-path form, which give each entry's
// attributes (hidden, system, reparse point) without another call: on a
// share every call is a trip to the server.
Result<ListedFiles> readFolder(const QString& folder)
{
    const auto unreadable = [](DWORD error) {
        return Failure{.cause = error == ERROR_ACCESS_DENIED ? FailureCause::NoPermission : FailureCause::ReadFailed,
                       .detail = config::win32ErrorText(error)};
    };
    const std::wstring pattern = config::win32Path(folder) + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return ListedFiles{};
        return unreadable(error);
    }
    ListedFiles listed;
    QStringList ours;  // the sweep's
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (name.startsWith(temporaryPrefix))
            ours.append(name);
        if (name == u"." || name == u".." || isNeverASource(name))
            continue;
        if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
            continue;
        listed.append({.path = QDir(folder).filePath(name), .link = link});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    sweepRead(folder, ours, listed);
    if (error != ERROR_NO_MORE_FILES)
        return unreadable(error);
    return listed;
}
#else
// Read with the standard library, which gives every name as the file system
// holds it: a name that is not valid in this system's encoding is kept, with
// its lossy spelling, instead of being dropped.
Result<ListedFiles> readFolder(const QString& folder)
{
    ListedFiles listed;
    QStringList ours;  // the sweep's
    std::error_code error;
    const std::filesystem::path root(QFile::encodeName(folder).toStdString());
    std::filesystem::directory_iterator it(root, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const bool link = it->is_symlink(statusError);
        if (!link && !it->is_regular_file(statusError))
            continue;  // folders, pipes, devices and sockets are no sources
        const std::filesystem::path fileName = it->path().filename();
        const std::string& raw = fileName.native();
        const QString name = QFile::decodeName(QByteArray::fromStdString(raw));
        if (name.startsWith(temporaryPrefix))
            ours.append(name);
        if (isNeverASource(name))
            continue;
        listed.append({.path = QDir(folder).filePath(name),
                       .spellable = QFile::encodeName(name).toStdString() == raw,
                       .link = link});
    }
    sweepRead(folder, ours, listed);
    if (error)
        return Failure{.cause = error == std::errc::permission_denied ? FailureCause::NoPermission
                                                                      : FailureCause::ReadFailed,
                       .detail = QString::fromLocal8Bit(error.message())};
    return listed;
}
#endif

}  // namespace zelm::files
