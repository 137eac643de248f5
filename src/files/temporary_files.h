#pragma once
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zelm::files {

// A folder as a run holds it while it writes there: the run's files in it
// are removed through it, so that none stays behind when the folder is
// renamed during the run (POSIX: through the folder's open descriptor;
// Windows refuses to rename a folder in which a file is held open, as the
// owner file is: there, by its path).
class HeldFolder {
public:
    explicit HeldFolder(const QString& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    // Removes the entry `name` (a plain file name); true when it is gone.
    bool remove(const QString& name) const;

private:
    QString path_;
    int fd_ = -1;  // POSIX: the folder, opened once
};

// The temporary files of one run, and its claim on them. Outputs are written
// under hidden temporary names first (".zelm-<run>-<n>.tmp"); in each folder
// where it writes, a run first creates its owner file (".zelm-<run>.owner")
// and holds it for as long as it runs: locked on Linux (an open-file lock),
// open without delete sharing on Windows (which a file server refuses to
// delete for any other client). Since many shares keep a lock on the client
// that took it, the run also renews its owner file every few seconds (a
// write, which the file server stamps with its own clock): another PC's run
// tells a live run by that. The owner files go when the run ends.
class RunTemporaries {
public:
    static constexpr std::chrono::milliseconds renewOwnerFilesEvery{10'000};

    explicit RunTemporaries(std::chrono::milliseconds renewEvery = renewOwnerFilesEvery);
    ~RunTemporaries();
    RunTemporaries(const RunTemporaries&) = delete;
    RunTemporaries& operator=(const RunTemporaries&) = delete;

    // A new temporary name in `folder`, the folder claimed first. Throws
    // WriteError when the folder cannot be claimed (not writable).
    QString newTemporaryIn(const QString& folder);

    // Claims `folder` now: nullopt once it is claimed (or was already), else
    // the system's reason why its owner file cannot be created there, which
    // is why no output can be written there either. The claim is the run's
    // proof that the folder takes files: no probe file is made for it.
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

private:
    struct Claim;
    Claim& claim(const QString& folder);
    // The folder's claim, made first where there is none; nullptr, with the
    // system's reason in `why`, where its owner file cannot be created.
    Claim* tryClaim(const QString& folder, QString& why);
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

// Removes what killed runs left in `folder`: the temporary files of runs that
// no longer hold their owner file, with the empty files that reserved their
// outputs' names; and temporary files of the older form (without a run),
// once nothing has written to them for two minutes by the file system's own
// clock. A run's files count as a killed run's only when nobody here holds
// its owner file and nobody has renewed it for minutes (its run may be
// working on another PC); where the owner file is gone, at once.
// A file named in `keep` (a run's own listed files) is never removed,
// and nothing outside `folder` ever is: a reservation note naming anything
// but a plain file name is only removed itself.
void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep = {});

// Why no output can be written in `folder` (read-only, no permission), by
// creating and removing a file there; nullopt when one can.
std::optional<QString> whyNotWritable(const QString& folder);

// A reservation note: a hidden file beside the temporary files of a run
// ("<temporary name>.name") that names, one per line, the names whose empty
// files the run may hold as reservations (see OutputWriter). Its names are
// UTF-8, without a folder.
inline const QString reservationNoteSuffix = QStringLiteral(".name");
// A note longer than this is not one of ours: only the note itself is removed.
inline constexpr qint64 maxReservationNoteBytes = 256 * 1024;

// Whether a reservation note's text is a plain file name in the note's own
// folder: no separator of any platform, no drive, not "." or "..", no device name.
bool isPlainFileName(const QString& name);

}  // namespace zelm::files
