#include "file_listing.h"

#include "config/native_path.h"
#include "config/windows_api.h"
#include "files/temporary_files.h"
#include "output_names.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace zelm::runs {
namespace {

const QStringList groupSuffixes = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".docx")};

// Which files a run takes: every file of the groups' kinds, or (decryption)
// only an files.
enum class Taken {
    Sources,
    Encrypted,
};

// Whether a run takes a file of this name into the group of `suffix`: an an
// file by the same rule that makes the encryption refuse one.
bool takenInGroup(const QString& name, const QString& suffix, Taken taken)
{
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        return false;
    return taken == Taken::Sources || isEncryptedStem(name.chopped(suffix.size()));
}

// Marks on a listed path: a name this system cannot spell, and a link.
constexpr QChar unrepresentableMark = QChar(0);
constexpr QChar linkMark = QChar(1);

// One entry of a folder as a run sees it.
struct Entry {
    QString name;  // as this system spells it; lossy when `representable` is false
    QString path;
    bool representable = true;
    bool link = false;
};

// Names no run takes: ours and other programs' hidden files, and the owner
// file that Word and Excel keep beside an open document.
bool isNeverASource(const QString& name)
{
    return name.startsWith(u'.') || name.startsWith(QStringLiteral("~$"));
}

// The run's files among `entries`: the groups in order, each sorted as
// Windows lists a folder (case-insensitive, ordinal).
QStringList selectGroups(std::vector<Entry> entries, Taken taken)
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
            if (!takenInGroup(entry.name, suffix, taken))
                continue;
            if (!entry.representable)
                paths.append(unrepresentableMark + entry.path);
            else if (entry.link)
                paths.append(linkMark + entry.path);
            else
                paths.append(entry.path);
        }
    }
    return paths;
}

// The files of a folder that may be sources, or why it could not be read
// whole: an error part way through a directory read (a dropped connection to
// a share) refuses the whole listing.
#ifdef Q_OS_WIN
// Windows: listed by the wide calls in the long-path form, which also give
// each entry's attributes (hidden, system, reparse point) without another call.
Listing readFolder(const QString& folder, std::vector<Entry>& entries)
{
    const std::wstring pattern = config::win32Path(folder) + L"\\*";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                     FIND_FIRST_EX_LARGE_FETCH);
    const auto reason = [](DWORD error) { return config::win32ErrorText(error); };
    if (search == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND ? Listing{} : Listing{{}, reason(error)};
    }
    do {
        const QString name = QString::fromWCharArray(found.cFileName);
        const DWORD attributes = found.dwFileAttributes;
        const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (name == u"." || name == u".." || isNeverASource(name))
            continue;
        if (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM))
            continue;
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && !link)
            continue;
        entries.push_back({name, QDir(folder).filePath(name), true, link});
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    if (error != ERROR_NO_MORE_FILES)
        return {{}, reason(error)};
    return {};
}
#else
// Read with the standard library, which gives every name as the file system
// holds it: a name that is not valid in this system's encoding is kept,
// marked, instead of being dropped.
Listing readFolder(const QString& folder, std::vector<Entry>& entries)
{
    std::error_code error;
    const std::filesystem::path root(QFile::encodeName(folder).toStdString());
    std::filesystem::directory_iterator it(root, error);
    for (const std::filesystem::directory_iterator end; !error && it != end; it.increment(error)) {
        std::error_code statusError;
        const bool link = it->is_symlink(statusError);
        if (!link && !it->is_regular_file(statusError))
            continue;  // folders, pipes, devices and sockets are no sources
        Entry entry;
        const std::filesystem::path fileName = it->path().filename();
        const std::string& raw = fileName.native();
        entry.name = QFile::decodeName(QByteArray::fromStdString(raw));
        entry.representable = QFile::encodeName(entry.name).toStdString() == raw;
        entry.link = link;
        if (isNeverASource(entry.name))
            continue;
        entry.path = QDir(folder).filePath(entry.name);
        entries.push_back(std::move(entry));
    }
    if (error)
        return {{}, QString::fromLocal8Bit(error.message())};
    return {};
}
#endif

// A run with files to handle is refused before it starts where their outputs
// cannot be written (a read-only folder or share, no permission), as a
// folder that cannot be read is: not a failure file after file.
void checkWritable(Listing& listing)
{
    QStringList folders;
    for (const QString& file : std::as_const(listing.files)) {
        const QString folder = QFileInfo(displayPath(file)).absolutePath();
        if (folders.contains(folder))
            continue;
        folders.append(folder);
        if (const auto why = files::whyNotWritable(folder)) {
            listing.unwritable = QDir::toNativeSeparators(folder) + QStringLiteral(": ") + *why;
            return;
        }
    }
}

// A path given to a run, made absolute once, where the run starts: a bare
// name, "." and ".." then name the folder they mean for the whole run, and
// every output and temporary file lands beside its source, never at the
// root of a drive (an empty folder joined with "/" would point there).
QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Listing listGroups(const QString& givenFolder, Taken taken)
{
    const QString folder = absolutePath(givenFolder);
    // Before the listing, so that nothing it lists is cleared away after it.
    files::removeStaleTemporaries(folder);
    std::vector<Entry> entries;
    Listing listing = readFolder(folder, entries);
    if (listing.readWhole())
        listing.files = selectGroups(std::move(entries), taken);
    checkWritable(listing);
    return listing;
}

// A dropped file as the folder listing would take it, or nothing.
std::optional<Entry> droppedEntry(const QString& path)
{
    const QFileInfo info(path);
    if (isNeverASource(info.fileName()))
        return std::nullopt;
    if (info.isSymLink() || info.isJunction())
        return Entry{info.fileName(), info.filePath(), true, true};
    if (!info.isFile() || info.isHidden())
        return std::nullopt;
    return Entry{info.fileName(), info.filePath(), true, false};
}

// Whether a run takes a file of this name.
bool takenByName(const QString& name, Taken taken)
{
    return std::any_of(groupSuffixes.begin(), groupSuffixes.end(),
                       [&](const QString& suffix) { return takenInGroup(name, suffix, taken); });
}

Listing selectDropped(const QStringList& paths, Taken taken)
{
    if (paths.size() == 1 && QFileInfo(paths.front()).isDir() && !QFileInfo(paths.front()).isSymLink())
        return listGroups(paths.front(), taken);
    std::vector<Entry> entries;
    QList<LeftOut> leftOut;
    for (const QString& givenPath : paths) {
        const QString path = absolutePath(givenPath);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            leftOut.append({givenPath, LeftOut::Reason::NotFound});
        } else if (info.isDir() && !info.isSymLink()) {
            leftOut.append({givenPath, LeftOut::Reason::Folder});
        } else if (auto entry = droppedEntry(path); entry && takenByName(entry->name, taken)) {
            entries.push_back(std::move(*entry));
        } else {
            leftOut.append({givenPath, LeftOut::Reason::OtherKind});
        }
    }
    Listing listing{selectGroups(std::move(entries), taken), {}, {}, std::move(leftOut)};
    checkWritable(listing);
    return listing;
}

int countOf(const QList<LeftOut>& leftOut, LeftOut::Reason reason)
{
    return static_cast<int>(
        std::count_if(leftOut.begin(), leftOut.end(), [reason](const LeftOut& item) { return item.reason == reason; }));
}

QString reasonText(LeftOut::Reason reason)
{
    switch (reason) {
    case LeftOut::Reason::NotFound: return QStringLiteral("見つかりません");
    case LeftOut::Reason::Folder: return QStringLiteral("フォルダー(フォルダーは1つずつ選んでください)");
    case LeftOut::Reason::OtherKind: break;
    }
    return QStringLiteral("対象外の種類");
}

}  // namespace

Listing listSources(const QString& folder)
{
    return listGroups(folder, Taken::Sources);
}

Listing listEncrypted(const QString& folder)
{
    return listGroups(folder, Taken::Encrypted);
}

Listing sourcesDropped(const QStringList& paths)
{
    return selectDropped(paths, Taken::Sources);
}

Listing encryptedDropped(const QStringList& paths)
{
    return selectDropped(paths, Taken::Encrypted);
}

QString nothingToRunReason(const Listing& listing, bool encryption)
{
    if (listing.nothingChosen)
        return QStringLiteral("フォルダーが選ばれませんでした");
    for (const LeftOut& item : listing.leftOut) {
        if (item.reason == LeftOut::Reason::NotFound) {
            const int more = countOf(listing.leftOut, LeftOut::Reason::NotFound) - 1;
            const QString name =
                QFileInfo(item.path).fileName().isEmpty() ? item.path : QFileInfo(item.path).fileName();
            return more > 0 ? QStringLiteral("見つかりません: %1 ほか%2件").arg(name).arg(more)
                            : QStringLiteral("見つかりません: %1").arg(name);
        }
    }
    if (countOf(listing.leftOut, LeftOut::Reason::Folder) > 0)
        return QStringLiteral("フォルダーは1つずつ選んでください");
    return encryption ? QStringLiteral("対象のファイル(.txt .csv .docx)がありません")
                      : QStringLiteral("anファイル(.txt .csv .docx)がありません");
}

QString leftOutLine(const Listing& listing)
{
    if (listing.leftOut.isEmpty())
        return QString();
    QStringList parts;
    for (const auto reason : {LeftOut::Reason::Folder, LeftOut::Reason::OtherKind, LeftOut::Reason::NotFound}) {
        if (const int count = countOf(listing.leftOut, reason); count > 0) {
            const QString what = reason == LeftOut::Reason::Folder     ? QStringLiteral("フォルダー")
                                 : reason == LeftOut::Reason::NotFound ? QStringLiteral("見つからない")
                                                                       : QStringLiteral("対象外の種類");
            parts.append(QStringLiteral("%1%2").arg(what).arg(count));
        }
    }
    return QStringLiteral("%1件は対象外です(%2)").arg(listing.leftOut.size()).arg(parts.join(u'、'));
}

QString leftOutDetails(const Listing& listing)
{
    QStringList lines;
    for (const LeftOut& item : listing.leftOut)
        lines.append(QDir::toNativeSeparators(item.path) + QStringLiteral(": ") + reasonText(item.reason));
    return lines.join(u'\n');
}

bool isUnrepresentable(const QString& listedPath)
{
    return listedPath.startsWith(unrepresentableMark);
}

bool isLink(const QString& listedPath)
{
    return listedPath.startsWith(linkMark);
}

QString displayPath(const QString& listedPath)
{
    return isUnrepresentable(listedPath) || isLink(listedPath) ? listedPath.mid(1) : listedPath;
}

}  // namespace zelm::runs
