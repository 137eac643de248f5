#include "sweep.h"

#include "folder_probes.h"
#include "owner_file.h"
#include "reservation_note.h"
#include "temporary_names.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

#include <optional>

namespace zelm::files {
namespace {

// For temporary files of the older form, which no run owns: longer than any
// pause in writing one output (the data is in memory and goes out in one
// piece, and the rename follows at once).
constexpr qint64 staleAfterSeconds = 120;

// Removes a file, adding it to `removed`.
void removeFile(const QString& path, QSet<QString>& removed)
{
    if (QFile::remove(path))
        removed.insert(path);
}

// Removes a temporary file, and when it is a reservation note, the empty
// files it reserved (plain names in the same folder, not one of `keep`).
void removeTemporary(const QDir& dir, const QFileInfo& entry, const QSet<QString>& keep, QSet<QString>& removed)
{
    if (entry.fileName().endsWith(reservationNoteSuffix)) {
        for (const QString& reservedName : reservedNamesIn(entry.filePath())) {
            const QFileInfo reserved(dir.filePath(reservedName));
            if (reserved.isFile() && !reserved.isSymLink() && reserved.size() == 0 &&
                !keep.contains(reserved.filePath()))
                removeFile(reserved.filePath(), removed);
        }
    }
    removeFile(entry.filePath(), removed);
}

}  // namespace

void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep)
{
    // Matched by hand, not by a name filter: QDir's filters are regular
    // expressions, whose per-thread state must not be left in a worker thread.
    removeStaleTemporariesAmong(
        folder, QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot), keep);
}

QSet<QString> removeStaleTemporariesAmong(const QString& folder, const QStringList& names, const QSet<QString>& keep)
{
    const QDir dir(folder);
    QSet<QString> removed;
    QMap<QString, OwnerState> owners;  // per run, once
    std::optional<QDateTime> fileSystemNow;
    const auto silentFor = [&](const QFileInfo& entry, qint64 seconds) {
        if (!fileSystemNow)
            fileSystemNow = fileSystemNowIn(folder);
        return entry.lastModified().toUTC().secsTo(*fileSystemNow) > seconds;
    };
    const auto isOld = [&](const QFileInfo& entry) { return silentFor(entry, staleAfterSeconds); };
    for (const QString& name : names) {
        if (!name.startsWith(temporaryPrefix))
            continue;
        const QFileInfo entry(dir.filePath(name));
        if (entry.isSymLink() || !entry.isFile())
            continue;
        if (name.endsWith(clockSuffix)) {
            // Another run's clock reading or look at the folder, gone in a
            // moment; one left over by a run killed meanwhile goes when old.
            if (isOld(entry))
                removeFile(entry.filePath(), removed);
            continue;
        }
        const QString run = runOf(name);
        if (run.isEmpty()) {
            // The older form: no owner to ask, so only age tells.
            if (name.contains(QStringLiteral(".tmp")) && isOld(entry))
                removeTemporary(dir, entry, keep, removed);
            continue;
        }
        if (!owners.contains(run)) {
            const QString ownerFile = ownerFileIn(folder, run);
            owners.insert(run, ownerStateOf(ownerFile, [&] {
                              // Silent too when it is gone (its run was killed, and someone removed it).
                              const QFileInfo owner(ownerFile);
                              return !owner.exists() || silentFor(owner, ownerFileSilentAfter.count());
                          }));
        }
        OwnerState owner = owners.value(run);
        if (owner == OwnerState::Creating)
            owner = isOld(entry) ? OwnerState::Gone : OwnerState::Live;
        if (owner == OwnerState::Gone && !name.endsWith(ownerSuffix))
            removeTemporary(dir, entry, keep, removed);
        else if (owner == OwnerState::Gone)
            removeFile(entry.filePath(), removed);
    }
    return removed;
}

}  // namespace zelm::files
