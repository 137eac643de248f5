/*
 * Packs parts into raw deflate data and unpacks them again, each in one libdeflate call on buffers
 * held in memory. On the way out, deflateWhole makes a DeflatedPart, and deflatedSource wraps it
 * in a libzip source whose callback, readDeflated, hands over the packed bytes with their sizes
 * and CRC. The source only points at the part, so the part must stay alive and unchanged while
 * libzip may still read it. On the way in, inflateWhole has libzip fetch the packed bytes only,
 * then unpacks them and checks the CRC itself.
 */
#include "whole_deflate.h"

#include "docx_package.h"

#include <algorithm>
#include <cstring>
#include <libdeflate.h>
#include <memory>

namespace zelm::kinds::word {
namespace {

struct CompressorFreer {
    void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
struct DecompressorFreer {
    void operator()(libdeflate_decompressor* decompressor) const { libdeflate_free_decompressor(decompressor); }
};

// What libzip reads through a deflated source: the part, where it has got to,
// and the last error. Freed by libzip (ZIP_SOURCE_FREE).
struct DeflatedReading {
    // Borrowed: freeing the reading leaves the part alone.
    const DeflatedPart* part;
    std::size_t offset = 0;
    zip_error_t error;
};

zip_int64_t readDeflated(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command)
{
    auto* reading = static_cast<DeflatedReading*>(userdata);
    const DeflatedPart& part = *reading->part;
    switch (command) {
    // Rewinding here lets a source that is opened again give the part from its first byte.
    case ZIP_SOURCE_OPEN: reading->offset = 0; return 0;
    case ZIP_SOURCE_READ: {
        // Cut to what is left, so the end shows as a read of 0 bytes: 10 packed bytes asked for 8
        // at a time come as 8, 2, 0.
        const std::size_t n = std::min<std::size_t>(length, part.deflated.size() - reading->offset);
        std::memcpy(data, part.deflated.data() + reading->offset, n);
        reading->offset += n;
        return static_cast<zip_int64_t>(n);
    }
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: {
        if (length < sizeof(zip_stat_t)) {
            zip_error_set(&reading->error, ZIP_ER_INVAL, 0);
            return -1;
        }
        auto* stat = static_cast<zip_stat_t*>(data);
        zip_stat_init(stat);
        stat->size = part.size;
        stat->comp_size = part.deflated.size();
        // Naming the method and the CRC as already known is what lets libzip copy the bytes
        // instead of deflating them a second time.
        stat->comp_method = ZIP_CM_DEFLATE;
        stat->crc = part.crc;
        stat->encryption_method = ZIP_EM_NONE;
        stat->valid =
            ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&reading->error, data, length);
    case ZIP_SOURCE_FREE:
        zip_error_fini(&reading->error);
        delete reading;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        // The list ends at -1. Seeking is not in it, so one offset that moves forward is all the
        // state a read needs.
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default: zip_error_set(&reading->error, ZIP_ER_OPNOTSUPP, 0); return -1;
    }
}

}  // namespace

DeflatedPart deflateWhole(std::string_view content)
{
    // The digits of an encrypted document compress little: the fastest level
    // costs a few per cent in size and saves most of the time.
    const std::unique_ptr<libdeflate_compressor, CompressorFreer> compressor(libdeflate_alloc_compressor(1));
    if (!compressor)
        throw DocxError("圧縮の準備ができません");
    DeflatedPart part;
    part.size = content.size();
    // Taken over the bytes before deflating, as a zip directory records it.
    part.crc = libdeflate_crc32(0, content.data(), content.size());
    // Room for the worst case, left untouched (and so never resident) beyond
    // what the compressor writes; the result is then copied at its own size.
    const std::size_t bound = libdeflate_deflate_compress_bound(compressor.get(), content.size());
    const std::unique_ptr<char[]> room(new char[bound]);
    const std::size_t written =
        libdeflate_deflate_compress(compressor.get(), content.data(), content.size(), room.get(), bound);
    // libdeflate reports output that does not fit as 0; even empty content deflates to at least
    // one byte.
    if (written == 0)
        throw DocxError("パートを圧縮できません");
    part.deflated.assign(room.get(), written);
    return part;
}

Source deflatedSource(const DeflatedPart& part)
{
    auto* reading = new DeflatedReading{&part};
    zip_error_init(&reading->error);
    zip_error_t error;
    zip_error_init(&error);
    // Once this succeeds, libzip owns `reading` and frees it through ZIP_SOURCE_FREE.
    Source source(zip_source_function_create(readDeflated, reading, &error));
    zip_error_fini(&error);
    // No source was made, so no ZIP_SOURCE_FREE will come and `reading` is freed here.
    if (!source) {
        zip_error_fini(&reading->error);
        delete reading;
    }
    return source;
}

std::optional<QByteArray> inflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, qint64 limit,
                                       const std::string& name)
{
    constexpr auto needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_CRC | ZIP_STAT_ENCRYPTION_METHOD;
    // A stat field means something only when its valid bit is set, so the bits are tested first.
    // Both sizes are held to the limit because both become allocations below: with a limit of 4
    // MiB, a part declared as 5 MiB gives nullopt before any memory is taken.
    if ((stat.valid & needed) != needed || stat.comp_method != ZIP_CM_DEFLATE ||
        stat.encryption_method != ZIP_EM_NONE || stat.size > static_cast<zip_uint64_t>(limit) ||
        stat.comp_size > static_cast<zip_uint64_t>(limit))
        return std::nullopt;

    // ZIP_FL_COMPRESSED yields the bytes as stored, with no unpacking by libzip.
    zip_file_t* file = zip_fopen_index(archive, index, ZIP_FL_COMPRESSED);
    if (!file)
        throw DocxError(name + " を開けません", files::FailureCause::DocumentDamaged);
    QByteArray deflated(static_cast<qsizetype>(stat.comp_size), Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, deflated.data(), stat.comp_size);
    // Closed ahead of the length check, so that its throw leaves no handle open.
    zip_fclose(file);
    if (got != static_cast<zip_int64_t>(stat.comp_size))
        throw DocxError(name + " を展開できません", files::FailureCause::DocumentDamaged);

    const std::unique_ptr<libdeflate_decompressor, DecompressorFreer> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        throw DocxError("展開の準備ができません");
    // Exactly the declared size: more or less is a damaged or forged part.
    QByteArray content(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    // With nullptr for the actual size, libdeflate succeeds only when the output fills the buffer
    // exactly: for a declared size of 10, data that unpacks to 9 bytes or to 11 is an error.
    const libdeflate_result result = libdeflate_deflate_decompress(
        decompressor.get(), deflated.constData(), static_cast<std::size_t>(deflated.size()), content.data(),
        static_cast<std::size_t>(content.size()), nullptr);
    if (result != LIBDEFLATE_SUCCESS)
        throw DocxError(name + " を展開できません", files::FailureCause::DocumentDamaged);
    if (libdeflate_crc32(0, content.constData(), static_cast<std::size_t>(content.size())) != stat.crc)
        throw DocxError(name + " の CRC が合いません", files::FailureCause::DocumentDamaged);
    return content;
}

}  // namespace zelm::kinds::word
