/*
 * Wraps libzip's create, open and read calls so that failure comes back as an empty handle or byte
 * array, with libzip's error detail dropped.
 */
#include "zip_handles.h"

namespace zelm::kinds::word {

Source bufferSource(const void* data, zip_uint64_t size)
{
    zip_error_t error;
    zip_error_init(&error);
    // The 0 tells libzip not to free the data, which stays the caller's.
    Source source(zip_source_buffer_create(data, size, 0, &error));
    zip_error_fini(&error);
    return source;
}

Archive openArchive(const Source& source, int flags)
{
    zip_error_t error;
    zip_error_init(&error);
    Archive archive(zip_open_from_source(source.get(), flags, &error));
    zip_error_fini(&error);
    if (archive)
        zip_source_keep(source.get());  // the archive now holds a reference of its own
    return archive;
}

QByteArray readAll(const Source& source)
{
    zip_stat_t stat;
    if (zip_source_stat(source.get(), &stat) != 0 || zip_source_open(source.get()) != 0)
        return {};
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(source.get(), bytes.data(), stat.size);
    zip_source_close(source.get());
    // A short read gives nothing rather than a truncated package with an uninitialised tail.
    if (got != static_cast<zip_int64_t>(stat.size))
        return {};
    return bytes;
}

}  // namespace zelm::kinds::word
