#pragma once
#include "config/file_placement.h"
#include "config/file_saver.h"
#include "failure.h"
#include "path_parts.h"
#include "source_permissions.h"
#include "temporary_files.h"

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QMap>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace zelm::files {

// Writes outputs whole or not at all, and never over an existing file, on any
// file system: the bytes are saved and synced under a hidden temporary name
// (".zelm-….tmp") in the target folder, then given the first free name among
// "stem.suffix", "stem (2).suffix", "stem (3).suffix", ... by a rename that
// cannot replace. A name taken meanwhile (another run in the same folder)
// moves on to the next one. A failure leaves neither the output nor the
// temporary file behind, and an output renamed onto a reservation is checked
// under its final name (a file server may report a rename that did not
// happen there); a rename that refuses an existing name proves itself. Outputs get the
// permissions of a new file under the user's umask, and never more than those
// of the file they come from. The temporary files belong to this writer's run
// (RunTemporaries), so that no other run clears them away meanwhile. Every
// byte goes through its FileSaver, the seam where tests fill the disk.
// stage(), place() and discard() may be called from several threads at
// once, for different outputs (a run names a group's files side by side); a
// group's expect() calls come before its first place() and its endGroup()
// after its last; claimFolder() and releaseClaims() from one thread at a
// time, while no output is staged or named.
class OutputWriter {
public:
    explicit OutputWriter(std::shared_ptr<config::FileSaver> saver = std::make_shared<config::FileSaver>());
    // An output in three steps, so that a run makes a group of outputs
    // durable together: stage() writes the bytes to a temporary file, not yet
    // synced (on Windows, where no sync covers a folder, flushed through its
    // own handle); once makeDurable() has synced the group's temporary files,
    // place() gives each its name (the first free one) and returns it. A
    // failure removes that temporary file and comes back as a value (a name
    // that no file may have as NameTooLong); discard() removes one that will
    // not be named.
    struct Staged {
        QString temporary;
        PathParts wanted;  // the name it is to have (or the first free one after it), in its folder
        qint64 size = 0;
        std::optional<QFileDevice::Permissions> most = std::nullopt;  // the mode it may not exceed; see stage()
        std::shared_ptr<const HeldFolder> folder = nullptr;           // where it is removed through
    };
    // `source`: the mode and group of the file the output comes from (POSIX;
    // Windows outputs take their folder's rights). The output may not exceed
    // that mode, and gets that group where the folder would give it another;
    // where it may not have it (a group this user is not in, a share that
    // keeps its own), its group's bits are cleared instead.
    // `beforeBytes`, when given, is called once the temporary file is
    // created, before its first byte: a run that stages files side by side
    // writes their bytes in the listing's order through it, so that a disk
    // that fills up fails the files that come last, as one after another.
    using BeforeBytes = std::function<void()>;
    Result<Staged> stage(const PathParts& wanted, QByteArrayView bytes, const SourcePermissions& source = {},
                         const BeforeBytes& beforeBytes = {});
    std::optional<Failure> makeDurable(const QStringList& temporaries);
    Result<QString> place(const Staged& staged);
    static void discard(const Staged& staged);

    // A group named together: expect() each of its outputs before the first
    // place(), endGroup() once all are placed. Where names are reserved first
    // (see renameNoReplace()), one note per folder then names all the group's
    // first choices, rather than one note per output: each note is three
    // trips to a file server.
    void expect(const Staged& staged);
    void endGroup();

    // Whether a folder of the run has been found without a no-replace rename,
    // where each group of outputs costs a note (see renameNoReplace()).
    bool reservesNames();

    // The run is over: its claims on folders end (see RunTemporaries).
    void releaseClaims() { temporaries_.release(); }

    // `folder` claimed for the run's outputs (see RunTemporaries): whether
    // outputs can be written there, and how far the clock of its file system
    // is from this PC's (a file server's may differ). One claim per folder
    // and run, which proves both.
    struct FolderClaim {
        std::optional<QString> unwritable;  // the system's reason, where no file can be created there
        qint64 clockOffsetMs = 0;           // where one can: its clock less this PC's, in ms
    };
    FolderClaim claimFolder(const QString& folder);

    // The name to try after `wanted` has been found taken `attempt - 1` times.
    static PathParts candidateName(const PathParts& wanted, int attempt);

    // Whether a file name fits the system's limit (255 UTF-16 code units on
    // Windows, 255 bytes elsewhere).
    static bool nameFits(const QString& fileName);

    using Placement = config::Placement;

protected:
    // Gives `from` the name `to` unless `to` exists; atomic where the file
    // system can. NoReplaceUnsupported where it cannot (some network shares
    // and old kernels); then the name is reserved first. A seam for tests of
    // both ways and of lost races.
    virtual Placement renameNoReplace(const QString& from, const QString& to);
    // Gives the staged file, still empty, the group `group` through its open
    // handle; false where the system refuses it. A seam for tests of a group
    // the user may not give.
    virtual bool giveGroup(QFile& staged, quint32 group);
    // Creates the staged file, new, with `mode` (the umask applies). A seam
    // for tests of a share that gives a new file a mode of its own.
    virtual bool createStaged(QFile& staged, QFileDevice::Permissions mode);
    // Gives `from` the name `to`, replacing the empty file that reserved it.
    // A seam for tests of a file server that reports a rename it did not do.
    virtual void renameOntoReservation(const QString& from, const QString& to);

private:
    Staged stageOrThrow(const PathParts& wanted, QByteArrayView bytes, const SourcePermissions& source,
                        const BeforeBytes& beforeBytes);
    // The mode the staged file may have: the source's, without its group's
    // bits where the file could not take the source's group.
    std::optional<QFileDevice::Permissions> takeSourcesGroup(QFile& staged, const QString& folder,
                                                             const SourcePermissions& source);
    QString placeOrThrow(const Staged& staged);
    Placement reserveAndRename(const Staged& staged, const PathParts& to);
    // Renames without replacing, either way; a name too long for the file
    // server is said as such (NameTooLong), never as a missing file.
    // `ontoReservation` tells which way it was named (see renameNoReplace()).
    Placement placeUnlessTooLong(const Staged& staged, const PathParts& candidate, bool& ontoReservation);
    bool hasNoNoReplace(const QString& folder);
    struct GroupNote {
        QStringList names;        // the group's first choices with content in its folder
        QString path;             // where it is written; empty until it is needed
        bool keep = false;        // a reservation it names could not be removed
        QSet<QString> reserving;  // its names being reserved and renamed onto right now
    };
    // The group's note in `folder` when it names `fileName`, written at its
    // first use; nullptr where the name needs a note of its own.
    GroupNote* groupNoteNaming(const QString& folder, const QString& fileName);
    void forgetTakenName(GroupNote& group, const QString& fileName);
    // False when another thread is reserving that name of the group.
    bool startReserving(GroupNote& group, const QString& fileName);
    void stopReserving(GroupNote& group, const QString& fileName);
    void writeNote(const QString& note, const QStringList& names, bool replacing);
    // The output under its final name is the one staged: a file of its size;
    // and no more readable than `most` (see stage()).
    static void checkPlaced(const QString& path, const Staged& staged);
    QString newTemporary(const QString& folder);

    std::shared_ptr<config::FileSaver> saver_;
    RunTemporaries temporaries_;
    std::mutex temporaryNames_;  // the run's count of temporary names, taken by several stagings at once
    // Guards the two below: outputs are named on several threads at once. No
    // trip to the disk is made under it but a group's note.
    std::mutex namingState_;
    QSet<QString> foldersWithoutNoReplace_;  // where the file system refused a no-replace rename
    QMap<QString, GroupNote> groupNotes_;    // by folder, while a group is named
};

}  // namespace zelm::files
