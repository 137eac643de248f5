#pragma once
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <functional>
#include <stdexcept>

namespace zelm::kinds {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes outputs whole or not at all, and never over an existing file: the
// bytes go to a hidden temporary file in the target folder, which is then
// renamed to the first free name among "stem.suffix", "stem (2).suffix",
// "stem (3).suffix", ... A failure leaves neither the output nor the
// temporary file behind.
class OutputWriter {
public:
    virtual ~OutputWriter() = default;

    // Returns the path actually written.
    QString writeNew(const QString& wantedPath, const QByteArray& bytes);
    // Copies a file's content (nothing else) the same way.
    QString copyNew(const QString& sourcePath, const QString& wantedPath);

    // The name to try after `wantedPath` has been found taken `attempt - 1` times.
    static QString candidateName(const QString& wantedPath, int attempt);

protected:
    // Every write to the temporary file goes through here (a seam for tests
    // that make the disk fail half-way).
    virtual qint64 writeChunk(QIODevice& device, const char* data, qint64 size);

private:
    QString writeWith(const QString& wantedPath, const std::function<void(QIODevice&)>& fill);
    void writeAll(QIODevice& device, const char* data, qint64 size);
};

}  // namespace zelm::kinds
