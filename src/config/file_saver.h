#pragma once
#include <QByteArrayView>
#include <QString>

#include <stdexcept>

class QIODevice;

namespace zelm::config {

// A file that could not be saved; the text names the operation, the file and
// the system's reason.
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Saves files whole: the bytes go to a temporary file beside the target, are
// flushed and synced to the disk, and only then take the target's name, so
// that a full disk, a failing device or a crash leaves the old file exactly
// as it was. A link of the target's name is replaced by the file, never
// followed: nothing is written where it points. A file replaced keeps its
// permissions; a new one gets those of the user's umask, or its owner's only
// when asked.
class FileSaver {
public:
    virtual ~FileSaver() = default;

    enum class Access {
        Default,
        OwnerOnly
    };
    // Replaces (or creates) `path` with `bytes`. Throws SaveError.
    void save(const QString& path, QByteArrayView bytes, Access access = Access::Default);
    // All of `bytes` into an open device, through writeChunk(). Throws SaveError.
    void writeAll(QIODevice& device, const QString& path, QByteArrayView bytes);

protected:
    // Every write goes through here: a seam for tests that make the disk fail.
    virtual qint64 writeChunk(QIODevice& device, const char* data, qint64 size);
};

// "<what could not be done to path>: <reason>" in Japanese, the path with the
// platform's separators, with a reason even where the device gave none.
std::string failureText(const char* operation, const QString& path, const QString& reason);

}  // namespace zelm::config
