#pragma once
// One part of a Word package, unpacked a piece at a time and looked at by a
// MarkupGuard before any XML reader sees it.
#include "markup_guard.h"

#include <QByteArray>

#include <optional>
#include <string>
#include <zip.h>

namespace zelm::kinds::word {

// A part unpacked to at most `limit` bytes in all, whatever the directory
// claims. Nothing is ever written to disk. Throws NotWordPackage for a part
// the package lacks, PartTooLarge for one larger than the limit, DocxError
// with UnknownCompression for one packed by a method that this build's
// libzip cannot unpack (LZMA, say), and DocxError for a damaged one.
class PartStream {
public:
    PartStream(zip_t* archive, const std::string& name, qint64 limit);
    ~PartStream();
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // The next piece; empty at the end. Throws as above, and the guard's
    // DocxError (with its cause) for markup it refuses.
    QByteArray next();
    // The rest of the part, unread: a large part's CRC is checked only as
    // its stream ends, so that a damaged part is told as one.
    void readToEnd();
    // The unpacked bytes handed out so far.
    qint64 bytesRead() const { return read_; }
    const std::string& name() const { return name_; }

private:
    std::string name_;
    qint64 limit_;
    qint64 read_ = 0;
    std::optional<QByteArray> whole_;  // the part unpacked at once, or
    zip_file_t* file_ = nullptr;       // libzip's stream of it
    MarkupGuard guard_;
};

// A small part whole (the relationships), read through a PartStream.
QByteArray readPart(zip_t* archive, const std::string& name, qint64 limit);

}  // namespace zelm::kinds::word
