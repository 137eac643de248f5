#pragma once
#include "failure.h"
#include "held_folder.h"

#include <QDateTime>
#include <QString>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace zelm::files {

// A run's owner file in a folder where it writes (".zelm-<run>.owner"): the
// run's claim on its temporary files there, so that no other run, on this
// PC or another, takes them for a killed run's and sweeps them away. Files'
// times cannot tell: a file server's clock, or another PC's, may be hours
// off this one's, and an output may take a while to write.
//
// The run holds it from its first output there to its end: locked on POSIX
// (an open-file lock), open without delete sharing on Windows (which a file
// server refuses to delete for any other client). Since many shares keep a
// lock on the client that took it, another PC may see no lock at all; so
// the run also renews it every few seconds (a write, which the file server
// stamps with its own clock), and the file's age by that same clock tells
// another PC's run that it still lives. It is removed as the run ends.
class OwnerFile {
public:
    // Creates the owner file at `path`, in `folder`, locked and written ("zelm":
    // an empty owner file is one in the making), and learns through its
    // handle when the file system says it was written and which group a new
    // file there gets. Fails with FolderUnwritable and the system's reason
    // alone (the caller words it), which is also why no output can be
    // written there.
    static Result<OwnerFile> create(std::shared_ptr<const HeldFolder> folder, const QString& path);

    OwnerFile(OwnerFile&& other) noexcept;
    OwnerFile& operator=(OwnerFile&& other) = delete;
    OwnerFile(const OwnerFile&) = delete;
    OwnerFile& operator=(const OwnerFile&) = delete;
    // Closes it (a file server refuses to delete a file that is open) and
    // removes it through its folder.
    ~OwnerFile();

    // The sign of life: the content rewritten in place and sent to the file
    // server at once.
    void renew() const;

    // Makes every file written in its file system durable (Linux: a sync of
    // that file system, through this handle the run holds anyway, so that
    // no file needs opening for it); false where it cannot, or the system
    // has no such sync.
    bool syncFileSystem() const;

    // The folder it is in, as the run holds it.
    std::shared_ptr<const HeldFolder> folder() const { return folder_; }
    // When the file system says the file was written, by its own clock; invalid where it cannot say.
    QDateTime written() const { return written_; }
    // The group a new file in the folder gets, as the owner file got it
    // (POSIX); none where that is not known (Windows).
    std::optional<quint32> newFileGroup() const { return newFileGroup_; }

private:
    OwnerFile(std::shared_ptr<const HeldFolder> folder, const QString& path, std::intptr_t handle);

    std::shared_ptr<const HeldFolder> folder_;
    QString name_;               // in folder_
    std::intptr_t handle_ = -1;  // POSIX: the descriptor; Windows: the HANDLE; -1: none (moved from)
    QDateTime written_;
    std::optional<quint32> newFileGroup_;
};

// A run renews its owner files this often, and an owner file that nobody
// has renewed for far longer (by the file system's own clock) is a killed
// run's: a busy PC or a slow share delays a renewal by seconds, never by
// minutes.
inline constexpr std::chrono::seconds ownerFileRenewedEvery{10};
inline constexpr std::chrono::seconds ownerFileSilentAfter{180};
static_assert(ownerFileSilentAfter >= 10 * ownerFileRenewedEvery);

// Whether the run that made an owner file still holds it, as the sweep asks.
enum class OwnerState {
    Live,      // held here, or renewed lately (its run may work on another PC)
    Gone,      // the file is gone, or now removed: its run was killed
    Creating,  // held by nobody but still empty: a run is creating it this moment
};
// Looks at the owner file at `path`: a lock or a handle held here is a live
// run of this PC. One held by nobody here is a killed run's only once
// `silentForLong()` says nobody has renewed it for long (its run may be
// working on another PC); then it is removed, and Gone.
OwnerState ownerStateOf(const QString& path, const std::function<bool()>& silentForLong);

}  // namespace zelm::files
