#pragma once
#include <QDateTime>
#include <QMap>
#include <QSet>
#include <QString>

#include <memory>

namespace zelm::kinds {

// The temporary files of one run, and its claim on them. Outputs are written
// under hidden temporary names first (".zelm-<run>-<n>.tmp"); in each folder
// where it writes, a run first creates its owner file (".zelm-<run>.owner")
// and holds it for as long as it runs: locked on Linux (an open-file lock,
// which Samba and NFS carry to the server), open without delete sharing on
// Windows (which a file server refuses to delete for any other client). Its
// temporary files can then be told from a killed run's by any run on any PC,
// whatever the clocks say. The owner files go when the run ends.
class RunTemporaries {
public:
    RunTemporaries();
    ~RunTemporaries();
    RunTemporaries(const RunTemporaries&) = delete;
    RunTemporaries& operator=(const RunTemporaries&) = delete;

    // A new temporary name in `folder`, the folder claimed first. Throws
    // std::runtime_error when the folder cannot be claimed (not writable).
    QString newTemporaryIn(const QString& folder);

    // Gives up every claim: the owner files go. Call only once no temporary
    // file of this run is left; a later temporary name claims its folder anew.
    void release() { claims_.clear(); }

    // The file system's own time now in `folder` (a file server's clock may
    // not be this PC's), taken from the owner file as it was written there.
    QDateTime fileSystemNow(const QString& folder);

private:
    struct Claim;
    Claim& claim(const QString& folder);

    QString run_;  // this run's name among the temporary files
    QMap<QString, std::shared_ptr<Claim>> claims_;
    quint64 next_ = 0;
};

// Removes what killed runs left in `folder`: the temporary files of runs that
// no longer hold their owner file, with the empty files that reserved their
// outputs' names; and temporary files of the older form (without a run),
// once nothing has written to them for two minutes by the file system's own
// clock. A file named in `keep` (a run's own listed files) is never removed,
// and nothing outside `folder` ever is: a reservation note naming anything
// but a plain file name is only removed itself.
void removeStaleTemporaries(const QString& folder, const QSet<QString>& keep = {});

// Whether a reservation note's text is a plain file name in the note's own
// folder: no separator of any platform, no drive, not "." or "..", no device name.
bool isPlainFileName(const QString& name);

}  // namespace zelm::kinds
