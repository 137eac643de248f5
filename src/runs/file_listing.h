#pragma once
#include "files/listed_file.h"
#include "run_settings.h"

#include <QStringList>

#include <optional>

namespace zelm::runs {

// A path given to a run (dropped on a panel, or sent with 送る) that it does
// not take, and why.
struct LeftOut {
    enum class Reason {
        NotFound,   // nothing is there
        Folder,     // a folder beside other paths: a run takes one folder, alone
        OtherKind,  // no file a run of this direction takes (another suffix, not an an file, hidden)
    };
    QString path;
    Reason reason;
};

// What a run takes from a folder: its files in run order, or why the folder
// could not be read whole. A run never works on part of a folder.
struct Listing {
    files::ListedFiles files;
    std::optional<QString> unreadable;  // the system's reason, when the folder could not be read whole
    std::optional<QString> unwritable;  // why no output can be written beside the files, when none can
    QList<LeftOut> leftOut;             // of the paths given, those not taken, in the order given
    bool nothingChosen = false;         // the folder choice was cancelled
    bool readWhole() const { return !unreadable; }
    bool writable() const { return !unwritable; }
};

// Why a run has nothing to do, in one short line (under 中断されました, and
// in zelm-batch's refusal): a path not found, several folders, no file of
// the kinds the run takes. `encryption`: the run's direction.
QString nothingToRunReason(const Listing& listing, bool encryption);
// What a ready screen adds when some of the paths given were not taken, in
// one line; empty when every path was taken.
QString leftOutLine(const Listing& listing);
// Each path left out with its reason, one a line (the ready screen's tooltip).
QString leftOutDetails(const Listing& listing);

// The files of one folder (not its subfolders) for a run, as
// files::readFolder finds them: the kinds' groups in the registry's order
// (.txt, then .csv, then .docx), each matched without regard to letter case
// and sorted as Windows lists a folder (case-insensitive, ordinal), but with
// the " (n)" names the writer took beside a name after that name, in the
// order of n. A name this system cannot spell and a link are listed all the
// same, so that the run reports them. What killed runs left in the folder is
// cleared away by the same read, and none of it is listed.
Listing listSources(const QString& folder);
// The same for an files: names that begin with "an_", or with "an_" in
// another letter case and carry the rest of the name pattern
// (isEncryptedStem).
Listing listEncrypted(const QString& folder);

// What a run takes from paths dropped on the main window: a single folder is
// listed as above; otherwise those of the paths that the listing would take,
// in its order.
Listing sourcesDropped(const QStringList& paths);
Listing encryptedDropped(const QStringList& paths);
// The same, with the check of which folders take outputs given.
Listing sourcesDropped(const QStringList& paths, const WritableCheck& whyNotWritable);
Listing encryptedDropped(const QStringList& paths, const WritableCheck& whyNotWritable);

}  // namespace zelm::runs
