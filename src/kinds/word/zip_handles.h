#pragma once
// libzip's handles for the Word package reader and writer, each freed by its
// owner on every path: an archive left open is discarded, a source that no
// archive took is freed.
#include <QByteArray>

#include <memory>
#include <zip.h>

namespace zelm::kinds::word {

struct ArchiveDiscarder {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct SourceFreer {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Archive = std::unique_ptr<zip_t, ArchiveDiscarder>;
using Source = std::unique_ptr<zip_source_t, SourceFreer>;

// A source over `size` bytes at `data`, which must outlive it; with no bytes,
// an empty one that an archive can be written into. Empty when libzip refuses.
Source bufferSource(const void* data, zip_uint64_t size);

// An archive on `source` (ZIP_RDONLY or ZIP_TRUNCATE), which takes its own
// reference: `source` stays the caller's, to read from after the archive is
// closed. Empty when the source holds no zip archive.
Archive openArchive(const Source& source, int flags);

// All the bytes of a source (the finished package); empty when it cannot be read.
QByteArray readAll(const Source& source);

}  // namespace zelm::kinds::word
