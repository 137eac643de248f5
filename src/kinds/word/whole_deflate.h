#pragma once
// Parts of a Word package deflated and inflated whole with libdeflate, which
// is several times faster than zlib's streams for parts that fit in memory.
// The package stays a normal one: its parts are deflated as before, only the
// compressor differs.
#include "zip_handles.h"

#include <QByteArray>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zelm::kinds::word {

// A part's bytes deflated, with what a zip directory says of them.
struct DeflatedPart {
    std::string deflated;
    std::uint64_t size = 0;  // before deflating
    std::uint32_t crc = 0;
};

// `content` deflated at the fastest level. Throws DocxError when it cannot be.
DeflatedPart deflateWhole(std::string_view content);

// A source that gives libzip `part` as data already deflated: libzip writes
// it as it is. `part` must outlive the archive's closing. Empty when libzip
// refuses.
Source deflatedSource(const DeflatedPart& part);

// A deflated, unencrypted part of at most `limit` bytes unpacked whole; nullopt
// for any other part, which is then read through libzip's own stream. Throws
// DocxError when its data does not unpack to exactly the size and CRC that
// the directory gives.
std::optional<QByteArray> inflateWhole(zip_t* archive, zip_uint64_t index, const zip_stat_t& stat, qint64 limit,
                                       const std::string& name);

}  // namespace zelm::kinds::word
