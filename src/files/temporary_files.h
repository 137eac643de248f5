#pragma once
// A run's temporary files and its claim on them. The protocol is in pieces,
// each in a file of its own, and this header brings them all to its users:
// what the files are called (temporary_names.h), the owner file that claims
// them (owner_file.h), the folder as the run holds it (held_folder.h), the
// notes of reserved names (reservation_note.h), the looks at a folder
// (folder_probes.h) and the sweep of what killed runs left (sweep.h).
#include "folder_probes.h"
#include "held_folder.h"
#include "owner_file.h"
#include "reservation_note.h"
#include "sweep.h"

#include <QDateTime>
#include <QMap>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelm::files {

// The temporary files of one run, and its claims on the folders it writes
// in. Outputs are written under hidden temporary names first; before the
// first one in a folder, the run claims the folder: it creates its owner
// file there and holds it to its end (see OwnerFile). The claim is also the
// run's proof that the folder takes files (no probe file is made for it) and
// its reading of the folder's clock (the owner file's time as the file
// system stamped it), in one trip. A thread of the run's own renews every
// claim's owner file until the run ends, so that other PCs' sweeps see the
// run alive; the owner files go with the claims.
class RunTemporaries {
public:
    static constexpr std::chrono::milliseconds renewOwnerFilesEvery = ownerFileRenewedEvery;

    explicit RunTemporaries(std::chrono::milliseconds renewEvery = renewOwnerFilesEvery);
    ~RunTemporaries();
    RunTemporaries(const RunTemporaries&) = delete;
    RunTemporaries& operator=(const RunTemporaries&) = delete;

    // A new temporary name in `folder`, the folder claimed first. Throws
    // WriteError when the folder cannot be claimed (not writable).
    QString newTemporaryIn(const QString& folder);

    // Claims `folder` now: nullopt once it is claimed (or was already), else
    // the system's reason why its owner file cannot be created there, which
    // is why no output can be written there either (whyNotWritable() says
    // the same words).
    std::optional<QString> claimFolder(const QString& folder);

    // Gives up every claim: the owner files go. Call only once no temporary
    // file of this run is left; a later temporary name claims its folder anew.
    void release();

    // The file system's own time now in `folder` (a file server's clock may
    // not be this PC's), taken from the owner file as it was written there.
    QDateTime fileSystemNow(const QString& folder);

    // The folder as this run holds it, claimed first; see HeldFolder.
    std::shared_ptr<const HeldFolder> heldFolder(const QString& folder);

    // The group a new file in `folder` gets (POSIX: the folder's where it
    // hands its group down, else this process's; a file server's own), as
    // the owner file got it; none where that is not known (Windows).
    std::optional<quint32> newFileGroup(const QString& folder);

    // Makes the files written in `folder`'s file system durable through its
    // claim's owner file (OwnerFile::syncFileSystem()); false where the
    // folder is not claimed or that cannot.
    bool syncFileSystemOf(const QString& folder);

private:
    struct Claim;
    // The folder's claim, made first where there is none; throws WriteError
    // where its owner file cannot be created.
    Claim& claim(const QString& folder);
    // The same, or why not (FolderUnwritable, with the system's reason).
    Result<Claim*> claimOrFailure(const QString& folder);
    void renewClaims();

    QString run_;  // this run's name among the temporary files
    std::chrono::milliseconds renewEvery_;
    std::mutex mutex_;  // the claims, shared with the thread that renews them
    QMap<QString, std::shared_ptr<Claim>> claims_;
    std::condition_variable wake_;
    bool ending_ = false;
    std::thread renewer_;  // started with the first claim
    quint64 next_ = 0;
};

}  // namespace zelm::files
