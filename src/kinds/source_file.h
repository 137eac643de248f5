#pragma once
#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <optional>
#include <stdexcept>

namespace zelm::kinds {

// Thrown inside a file when its run was asked to stop; the run ends there
// without a report for that file and writes nothing for it.
class StopRequested : public std::runtime_error {
public:
    StopRequested() : std::runtime_error("stopped") {}
};

// The run's stop request as a file's reading sees it; a default one never stops.
class StopCheck {
public:
    StopCheck() = default;
    explicit StopCheck(const std::atomic<bool>* stop) : stop_(stop) {}
    void operator()() const
    {
        if (stop_ && stop_->load(std::memory_order_relaxed))
            throw StopRequested();
    }

private:
    const std::atomic<bool>* stop_ = nullptr;
};

// Opens a file for reading, but only a regular file (or a link to one). The
// open itself never waits: a pipe, a device or a socket put in a file's
// place after the listing is opened without blocking, found by the opened
// handle, and refused. On failure `why` says what went wrong.
bool openSource(QFile& file, QString* why = nullptr);

// A whole source read, bounded in size.
struct SourceBytes {
    std::optional<QByteArray> bytes;  // nullopt when it could not be read or is too large
    bool tooLarge = false;
    QString why;  // why it could not be read
};
// Reads a whole regular file of at most `maxBytes` bytes, a piece at a time,
// looking at the stop request between pieces.
SourceBytes readSource(const QString& path, qint64 maxBytes, const StopCheck& stop = {});

// Reads at most `maxBytes` from the start of a regular file (nullopt when it
// cannot be read).
std::optional<QByteArray> readSourcePrefix(const QString& path, qint64 maxBytes);

}  // namespace zelm::kinds
