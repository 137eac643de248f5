#pragma once
#include "failure.h"
#include "source_permissions.h"

#include <QByteArray>
#include <QFile>
#include <QFileDevice>
#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace zelm::files {

class StopCheck;

// How a stop request unwinds a conversion from deep inside it (the Word
// reader, the CSV scanner): thrown by a StopCheck only, and caught once, at
// the edge of the kind (FileKind::encrypt(), decrypt()), which returns the
// outcome Stopped. No layer hands it on: reading a source says a stop as
// SourceBytes::stopped, a kind as its outcome. Outside the std::exception
// tree, and made only by StopCheck, so that no catch of errors takes it for
// one and no code throws one of its own.
class StopRequested {
    StopRequested() = default;
    friend class StopCheck;
};

// The run's stop request as a file's reading sees it; a default one never stops.
class StopCheck {
public:
    StopCheck() = default;
    explicit StopCheck(const std::atomic<bool>* stop) : stop_(stop) {}
    bool requested() const { return stop_ && stop_->load(std::memory_order_relaxed); }
    // Unwinds the conversion when the run was asked to stop.
    void operator()() const
    {
        if (requested())
            throw StopRequested();
    }

private:
    const std::atomic<bool>* stop_ = nullptr;
};

// How a source is read: the run's stop request, looked at between pieces;
// when the run started, and how far the clock of the file's folder is from
// this PC's (a file server's may differ), to tell a file that something has
// written since the run began; and how much of a file too large to take is
// read all the same, through the same open, for its refusal to look at.
struct SourceReading {
    StopCheck stop = {};
    qint64 clockOffsetMs = 0;     // the file system's clock less this PC's
    qint64 runStartedMs = 0;      // by this PC's clock, since the epoch; 0: not in a run
    qint64 prefixIfTooLarge = 0;  // bytes read from the start of a file over the size taken; 0: none
};

// A whole source read, bounded in size.
struct SourceBytes {
    std::optional<QByteArray> bytes;  // nullopt when it could not be read or is too large
    // Why it could not be read, as the user is told it (Removed: not there any
    // more; Changing: it changed while it was read, twice); nullopt when it
    // was read, or when the run stopped it.
    std::optional<FailureCause> problem;
    // The run was asked to stop while it was read: nothing of it is used, and
    // the file is not reported.
    bool stopped = false;
    QString why;  // why it could not be read
    // Of a file too large, its start (SourceReading::prefixIfTooLarge), when
    // asked for and read.
    std::optional<QByteArray> prefix;
    // The source's mode and group as the open saw them (not on Windows), for
    // the outputs, which may let no one more read them; set when read whole.
    SourcePermissions permissions;
    bool tooLarge() const { return problem == FailureCause::TooLarge; }
};
// Reads a whole regular file of at most `maxBytes` bytes, a piece at a time,
// and only as one consistent version: the file is compared before and after
// reading (size, times, and the file's identity). In a run, a file another
// program holds open for writing is not taken (Linux: the kernel refuses a
// read lease on it; Windows: the open lets no writer in), and one that may
// be between two writes of a program is looked at once more after a pause:
// after a short one where the system says no program holds it open and it
// was modified about when the run started, after a second where it was
// modified well after; where the system cannot say (a file server's share,
// FUSE, a file of another user), after a second when it may have been
// written within the last two. A file that changed is read again once; if it
// changes again, or is still held open for writing, it is refused as Changing.
// A stop request seen while reading ends it with SourceBytes::stopped.
SourceBytes readSource(const QString& path, qint64 maxBytes, const SourceReading& reading = {});

}  // namespace zelm::files
