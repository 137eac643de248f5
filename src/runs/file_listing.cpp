#include "file_listing.h"

#include "files/folder_listing.h"
#include "files/folder_probes.h"
#include "kinds/file_kind.h"
#include "output_names.h"
#include "run_folders.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace zelm::runs {
namespace {

// Which files a run takes: every file of the kinds, or (decryption) only an
// files.
enum class Taken {
    Sources,
    Encrypted,
};

// Whether a run takes a file of this name into the group of `kind`: an an
// file by the same rule that makes the encryption refuse one.
bool takenInGroup(const QString& name, const kinds::FileKind& kind, Taken taken)
{
    const QString suffix = kind.suffix();
    if (!name.endsWith(suffix, Qt::CaseInsensitive))
        return false;
    return taken == Taken::Sources || isEncryptedStem(name.chopped(suffix.size()));
}

// Sorts files as Windows lists a folder, except that the names the writer
// numbered to take a free name ("a (2).txt", "a (10).txt") follow the name
// they were numbered from ("a.txt") in their number's order, not in the
// order of their characters (" (" before "."; "1" before "9"): versions
// written within one second are then read, and get their own names, in the
// order they were written.
void sortInWritersOrder(files::ListedFiles& found)
{
    files::sortAsWindowsLists(found);
    struct Key {
        QString name;  // without its number, in upper case
        quint64 number;
    };
    std::vector<Key> keys;
    keys.reserve(static_cast<std::size_t>(found.size()));
    for (const files::ListedFile& file : std::as_const(found)) {
        const PathParts parts = PathParts::of(file.fileName());
        const FreeNameNumber numbered = freeNameNumberOf(parts.stem);
        keys.push_back({(numbered.stem + parts.suffix).toUpper(), numbered.number});
    }
    std::vector<qsizetype> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const Key& keyA = keys[static_cast<std::size_t>(a)];
        const Key& keyB = keys[static_cast<std::size_t>(b)];
        if (keyA.name != keyB.name)
            return keyA.name < keyB.name;  // ordinal, as the file system compares
        return keyA.number < keyB.number;
    });
    files::ListedFiles sorted;
    sorted.reserve(found.size());
    for (const qsizetype i : order)
        sorted.append(std::move(found[i]));
    found = std::move(sorted);
}

// The run's files among `found`: the kinds' groups in order, each sorted as
// sortInWritersOrder() says.
files::ListedFiles selectGroups(files::ListedFiles found, Taken taken)
{
    sortInWritersOrder(found);
    files::ListedFiles chosen;
    for (const kinds::FileKind* kind : kinds::allKinds()) {
        for (const files::ListedFile& file : std::as_const(found)) {
            if (takenInGroup(file.fileName(), *kind, taken))
                chosen.append(file);
        }
    }
    return chosen;
}

// Where no output can be written beside some of the files (a read-only
// folder or share, no permission), the run refuses those files with that
// cause and handles the rest. A run with no folder it could write in is
// refused before it starts, as a folder that cannot be read is: not a
// failure file after file.
void checkWritable(Listing& listing, const WritableCheck& whyNotWritable = files::whyNotWritable)
{
    const QMap<QString, QString> unwritable = unwritableFoldersOf(listing.files, whyNotWritable);
    if (unwritable.isEmpty() || unwritable.size() < folderCountOf(listing.files))
        return;
    const QString first = files::PathParts::of(listing.files.front().path).folder;
    listing.unwritable = QDir::toNativeSeparators(first) + QStringLiteral(": ") + unwritable.value(first);
}

// A path given to a run, made absolute once, where the run starts: a bare
// name, "." and ".." then name the folder they mean for the whole run, and
// every output and temporary file lands beside its source, never at the
// root of a drive (an empty folder joined with "/" would point there).
QString absolutePath(const QString& path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

Listing listGroups(const QString& givenFolder, Taken taken, const WritableCheck& whyNotWritable = files::whyNotWritable)
{
    const QString folder = absolutePath(givenFolder);
    // The read sweeps what killed runs left, and lists nothing it cleared away.
    files::Result<files::ListedFiles> read = files::readFolder(folder);
    Listing listing;
    if (read)
        listing.files = selectGroups(std::move(*read), taken);
    else
        listing.unreadable = read.failure().detail;
    checkWritable(listing, whyNotWritable);
    return listing;
}

// Whether a run takes a file of this name.
bool takenByName(const QString& name, Taken taken)
{
    const auto& kinds = kinds::allKinds();
    return std::any_of(kinds.begin(), kinds.end(),
                       [&](const kinds::FileKind* kind) { return takenInGroup(name, *kind, taken); });
}

// A dropped path as the folder listing would take it, or nothing.
std::optional<files::ListedFile> droppedFile(const QString& path)
{
    const files::ListedFile file = files::ListedFile::at(path);
    if (files::isNeverASource(file.fileName()))
        return std::nullopt;
    const QFileInfo info(path);
    if (!file.link && (!info.isFile() || info.isHidden()))
        return std::nullopt;
    return file;
}

Listing selectDropped(const QStringList& paths, Taken taken, const WritableCheck& whyNotWritable)
{
    if (paths.size() == 1 && QFileInfo(paths.front()).isDir() && !QFileInfo(paths.front()).isSymLink())
        return listGroups(paths.front(), taken, whyNotWritable);
    files::ListedFiles found;
    QList<LeftOut> leftOut;
    for (const QString& givenPath : paths) {
        const QString path = absolutePath(givenPath);
        const QFileInfo info(path);
        if (!info.exists() && !info.isSymLink()) {
            leftOut.append({givenPath, LeftOut::Reason::NotFound});
        } else if (info.isDir() && !info.isSymLink()) {
            leftOut.append({givenPath, LeftOut::Reason::Folder});
        } else if (auto file = droppedFile(path); file && takenByName(file->fileName(), taken)) {
            found.append(std::move(*file));
        } else {
            leftOut.append({givenPath, LeftOut::Reason::OtherKind});
        }
    }
    Listing listing{.files = selectGroups(std::move(found), taken), .leftOut = std::move(leftOut)};
    // What killed runs left beside the files goes here, once, as a folder's
    // listing sweeps the folder: the run sweeps nothing again.
    removeStaleTemporaries(listing.files);
    checkWritable(listing, whyNotWritable);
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
    return selectDropped(paths, Taken::Sources, files::whyNotWritable);
}

Listing encryptedDropped(const QStringList& paths)
{
    return selectDropped(paths, Taken::Encrypted, files::whyNotWritable);
}

Listing sourcesDropped(const QStringList& paths, const WritableCheck& whyNotWritable)
{
    return selectDropped(paths, Taken::Sources, whyNotWritable);
}

Listing encryptedDropped(const QStringList& paths, const WritableCheck& whyNotWritable)
{
    return selectDropped(paths, Taken::Encrypted, whyNotWritable);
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
    // The suffixes of the kinds, as the registry has them (".txt .csv .docx").
    QStringList suffixes;
    for (const kinds::FileKind* kind : kinds::allKinds())
        suffixes.append(kind->suffix());
    return (encryption ? QStringLiteral("対象のファイル(%1)がありません")
                       : QStringLiteral("anファイル(%1)がありません"))
        .arg(suffixes.join(u' '));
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

}  // namespace zelm::runs
