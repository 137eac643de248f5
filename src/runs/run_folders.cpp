#include "run_folders.h"

#include "files/path_parts.h"
#include "files/sweep.h"

#include <QSet>

namespace zelm::runs {

void removeStaleTemporaries(const files::ListedFiles& files)
{
    QSet<QString> folders;
    QSet<QString> listed;
    for (const files::ListedFile& file : files) {
        listed.insert(file.path);
        folders.insert(files::PathParts::of(file.path).folder);
    }
    // Starts only after the whole listing is collected, so the paths to spare are complete for the
    // first folder too.
    for (const QString& folder : folders)
        files::removeStaleTemporaries(folder, listed);
}

QMap<QString, files::OutputWriter::FolderClaim> claimFolders(const files::ListedFiles& files,
                                                             files::OutputWriter& writer, const WritableCheck& refused)
{
    QMap<QString, files::OutputWriter::FolderClaim> claims;
    for (const files::ListedFile& file : files) {
        const QString folder = files::PathParts::of(file.path).folder;
        if (claims.contains(folder))
            continue;
        if (std::optional<QString> why = refused ? refused(folder) : std::nullopt)
            claims.insert(folder, {.unwritable = std::move(why)});
        else
            claims.insert(folder, writer.claimFolder(folder));
    }
    return claims;
}

QMap<QString, QString> unwritableFoldersOf(const files::ListedFiles& files, const WritableCheck& whyNotWritable)
{
    QSet<QString> checked;
    QMap<QString, QString> unwritable;
    for (const files::ListedFile& file : files) {
        const QString folder = files::PathParts::of(file.path).folder;
        if (checked.contains(folder))
            continue;
        checked.insert(folder);
        if (const std::optional<QString> why = whyNotWritable(folder))
            unwritable.insert(folder, *why);
    }
    return unwritable;
}

qsizetype folderCountOf(const files::ListedFiles& files)
{
    QSet<QString> folders;
    for (const files::ListedFile& file : files)
        folders.insert(files::PathParts::of(file.path).folder);
    return folders.size();
}

}  // namespace zelm::runs
