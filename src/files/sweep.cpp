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

// Removes a temporary file, and when it is a reservation note, the empty
// files it reserved (plain names in the same folder, not one of `keep`).
void removeTemporary(const QDir& dir, const QFileInfo& entry, const QSet<QString>& keep)
{
    if (entry.fileName().endsWith(reservationNoteSuffix)) {
        for (const QString& reservedName : reservedNamesIn(entry.filePath())) {
            const QFileInfo reserved(dir.filePath(reservedName));
            if (reserved.isFile() && !reserved.isSymLink() && reserved.size() == 0 &&
                !keep.contains(reserved.filePath()))
                QFile::remove(reserved.filePath());
        }
    }
    QFile::remove(entry.filePath());
}

}  // namespace

void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep)
{
    const QDir dir(folder);
    // Matched by hand, not by a name filter: QDir's filters are regular
    // expressions, whose per-thread state must not be left in a worker thread.
    const auto entries = dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    QMap<QString, OwnerState> owners;  // per run, once
    std::optional<QDateTime> fileSystemNow;
    const auto silentFor = [&](const QFileInfo& entry, qint64 seconds) {
        if (!fileSystemNow)
            fileSystemNow = fileSystemNowIn(folder);
        return entry.lastModified().toUTC().secsTo(*fileSystemNow) > seconds;
    };
    const auto isOld = [&](const QFileInfo& entry) { return silentFor(entry, staleAfterSeconds); };
    for (const QFileInfo& entry : entries) {
        const QString name = entry.fileName();
        if (!name.startsWith(temporaryPrefix) || entry.isSymLink() || !entry.isFile())
            continue;
        if (name.endsWith(clockSuffix)) {
            // Another run's clock reading or look at the folder, gone in a
            // moment; one left over by a run killed meanwhile goes when old.
            if (isOld(entry))
                QFile::remove(entry.filePath());
            continue;
        }
        const QString run = runOf(name);
        if (run.isEmpty()) {
            // The older form: no owner to ask, so only age tells.
            if (name.contains(QStringLiteral(".tmp")) && isOld(entry))
                removeTemporary(dir, entry, keep);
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
            removeTemporary(dir, entry, keep);
        else if (owner == OwnerState::Gone)
            QFile::remove(entry.filePath());
    }
}

}  // namespace zelm::files
