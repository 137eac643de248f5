#pragma once
#include "config/file_placement.h"
#include "config/file_saver.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <stdexcept>

namespace zelm::kinds {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The output's name is longer than a file name may be on this system.
class NameTooLong : public WriteError {
public:
    using WriteError::WriteError;
};

// Writes outputs whole or not at all, and never over an existing file, on any
// file system: the bytes are saved and synced under a hidden temporary name
// (".zelm-….tmp") in the target folder, then given the first free name among
// "stem.suffix", "stem (2).suffix", "stem (3).suffix", ... by a rename that
// cannot replace. A name taken meanwhile (another run in the same folder)
// moves on to the next one. A failure leaves neither the output nor the
// temporary file behind. Outputs get the permissions of a new file under the
// user's umask.
class OutputWriter : public config::FileSaver {
public:
    ~OutputWriter() override = default;
    // Returns the path actually written. A run's files hand their outputs to a
    // writer that keeps them until the run names them in order (DeferredOutputs).
    virtual QString writeNew(const QString& wantedPath, const QByteArray& bytes);

    // The same in three steps, for a run that makes a group of outputs durable
    // together: stage() writes the bytes to a temporary file, not yet synced;
    // once config::makeDurable() has synced the group's temporary files,
    // place() gives each its name (the first free one, as writeNew() does) and
    // returns it. A failure removes that temporary file; discard() removes one
    // that will not be named.
    struct Staged {
        QString temporary;
        QString wantedPath;
    };
    Staged stage(const QString& wantedPath, QByteArrayView bytes);
    QString place(const Staged& staged);
    static void discard(const Staged& staged);

    // The name to try after `wantedPath` has been found taken `attempt - 1` times.
    static QString candidateName(const QString& wantedPath, int attempt);

    // Removes what a killed run left in `folder`: our temporary files
    // (".zelm-*.tmp*") and the empty files that reserved an output's name,
    // only those that nothing has written for a while, so that another run's
    // file in the making is left alone.
    static void removeStaleTemporaries(const QString& folder, const QDateTime& now = QDateTime::currentDateTimeUtc());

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

private:
    Placement reserveAndRename(const QString& from, const QString& to);
};

}  // namespace zelm::kinds
