#include "zip_package.h"

#include "docx_package.h"

#include <algorithm>
#include <libdeflate.h>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zelm::kinds::word {
namespace {

// A Word document has some dozens of entries, a few thousand with many
// pictures. libzip keeps several hundred bytes for every entry the directory
// declares, so a package that declares more than this is refused before it
// is opened (a million entries took 15 s and 460 MB).
constexpr quint64 maxPackageEntries = 10000;

quint64 littleEndian(QByteArrayView bytes, qsizetype at, int size)
{
    quint64 value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// A central directory as an end record of the package declares it.
struct Directory {
    quint64 offset = 0;
    quint64 entries = 0;
};

// Every directory that an end-of-directory record of the package declares,
// with the zip64 record it may point to. Every candidate counts, since a
// crafted package may hold several and libzip takes one of them.
std::vector<Directory> declaredDirectories(QByteArrayView package)
{
    constexpr qsizetype endRecordSize = 22;
    constexpr qsizetype zip64LocatorSize = 20;
    constexpr qsizetype zip64RecordSize = 56;
    std::vector<Directory> found;
    const qsizetype lowest = std::max<qsizetype>(0, package.size() - endRecordSize - 0xFFFF);
    for (qsizetype at = package.size() - endRecordSize; at >= lowest; --at) {
        if (littleEndian(package, at, 4) != 0x06054b50)
            continue;
        const Directory declared{littleEndian(package, at + 16, 4),
                                 std::max(littleEndian(package, at + 8, 2), littleEndian(package, at + 10, 2))};
        const qsizetype locator = at - zip64LocatorSize;
        const quint64 record = locator < 0 ? 0 : littleEndian(package, locator + 8, 8);
        if (locator < 0 || littleEndian(package, locator, 4) != 0x07064b50 || package.size() < zip64RecordSize ||
            record > static_cast<quint64>(package.size() - zip64RecordSize) ||
            littleEndian(package, static_cast<qsizetype>(record), 4) != 0x06064b50) {
            found.push_back(declared);
            continue;
        }
        const auto at64 = static_cast<qsizetype>(record);
        found.push_back({littleEndian(package, at64 + 48, 8),
                         std::max(littleEndian(package, at64 + 24, 8), littleEndian(package, at64 + 32, 8))});
        // Counts and an offset all ones say "in the zip64 record", as every
        // reader takes them; any other is a directory of its own.
        if (declared.entries != 0xFFFF && declared.offset != 0xFFFFFFFF)
            found.push_back(declared);
    }
    return found;
}

// Two entries of one name (part names compare without regard to case, and
// zip tools of Windows take a backslash for a slash) would let this reader
// take one and Word or another reader the other: such a package is refused.
void refuseDuplicateNames(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::unordered_set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            throw NotWordPackage("パッケージの目次を読めません");
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(), [](char c) {
            return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c == '\\' ? '/' : c;
        });
        if (!seen.insert(std::move(folded)).second)
            throw NotWordPackage(std::string("パッケージに同じ名前の項目が2つあります: ") + name);
    }
}

bool isAscii(QByteArrayView bytes)
{
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The name that an entry's Info-ZIP Unicode path field (0x7075) gives it,
// as readers that take the field take it: version 1, and the CRC of the
// entry's own name. Empty for none.
QByteArrayView unicodePath(QByteArrayView name, QByteArrayView extra)
{
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const quint64 id = littleEndian(extra, at, 2);
        const auto size = static_cast<qsizetype>(littleEndian(extra, at + 2, 2));
        if (at + 4 + size > extra.size())
            break;
        const QByteArrayView data = extra.sliced(at + 4, size);
        if (id == 0x7075 && size >= 5 && data[0] == 1 &&
            littleEndian(data, 1, 4) == libdeflate_crc32(0, name.data(), static_cast<std::size_t>(name.size())))
            return data.sliced(5);
        at += 4 + size;
    }
    return {};
}

// Where the local header of the entry at `entry` in the directory begins:
// its own field, or the zip64 field's where that field is all ones. None
// (-1) where the package holds no such field.
qint64 localHeaderOffset(QByteArrayView package, qsizetype entry, QByteArrayView extra)
{
    constexpr quint64 allOnes = 0xFFFFFFFF;
    const quint64 offset = littleEndian(package, entry + 42, 4);
    if (offset != allOnes)
        return static_cast<qint64>(offset);
    // The zip64 field holds the sizes first, each only where its own field
    // is all ones.
    qsizetype skip = (littleEndian(package, entry + 24, 4) == allOnes ? 8 : 0) +
                     (littleEndian(package, entry + 20, 4) == allOnes ? 8 : 0);
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto size = static_cast<qsizetype>(littleEndian(extra, at + 2, 2));
        if (littleEndian(extra, at, 2) == 0x0001 && skip + 8 <= size && at + 4 + size <= extra.size()) {
            const quint64 offset64 = littleEndian(extra, at + 4 + skip, 8);
            return offset64 > static_cast<quint64>(package.size()) ? -1 : static_cast<qint64>(offset64);
        }
        at += 4 + size;
    }
    return -1;
}

// The name an entry's local header gives it; null where the directory
// points at no local header (libzip refuses such an entry when it is read).
QByteArrayView localName(QByteArrayView package, qint64 offset)
{
    constexpr qsizetype localHeaderSize = 30;
    if (offset < 0 || offset + localHeaderSize > package.size() ||
        littleEndian(package, static_cast<qsizetype>(offset), 4) != 0x04034b50)
        return {};
    const auto at = static_cast<qsizetype>(offset);
    const auto nameSize = static_cast<qsizetype>(littleEndian(package, at + 26, 2));
    if (at + localHeaderSize + nameSize > package.size())
        return {};
    return package.sliced(at + localHeaderSize, nameSize);
}

// An entry whose local header names it otherwise than the directory does is
// one part to readers of the directory (libzip, Word) and another to those
// that walk the local headers: the package is refused.
//
// An entry whose Unicode path field names it otherwise than its name does
// is one part to the readers that take the field (libzip, and this reader
// with it) and another to those that do not. Where either name is plain
// ASCII, the two cannot be one name in two code pages: the package is
// refused. The directories are read as the end records declare them, within
// a bound on the entries looked at, so that crafted end records cost no more
// than a real directory.
void refuseSecondNames(QByteArrayView package)
{
    constexpr quint64 maxEntriesLookedAt = 4 * maxPackageEntries;
    constexpr qsizetype entryHeaderSize = 46;
    quint64 lookedAt = 0;
    std::unordered_set<quint64> walked;
    for (const Directory& directory : declaredDirectories(package)) {
        if (!walked.insert(directory.offset).second)
            continue;
        quint64 at = directory.offset;
        for (quint64 i = 0; i < directory.entries; ++i) {
            if (at + entryHeaderSize > static_cast<quint64>(package.size()) ||
                littleEndian(package, static_cast<qsizetype>(at), 4) != 0x02014b50)
                break;
            if (++lookedAt > maxEntriesLookedAt)
                throw NotWordPackage("パッケージの目次が多すぎます");
            const auto entry = static_cast<qsizetype>(at);
            const auto nameSize = static_cast<qsizetype>(littleEndian(package, entry + 28, 2));
            const auto extraSize = static_cast<qsizetype>(littleEndian(package, entry + 30, 2));
            const auto commentSize = static_cast<qsizetype>(littleEndian(package, entry + 32, 2));
            if (entry + entryHeaderSize + nameSize + extraSize > package.size())
                break;
            const QByteArrayView name = package.sliced(entry + entryHeaderSize, nameSize);
            const QByteArrayView extra = package.sliced(entry + entryHeaderSize + nameSize, extraSize);
            if (const QByteArrayView local = localName(package, localHeaderOffset(package, entry, extra));
                !local.isNull() && local != name)
                throw NotWordPackage("パッケージの項目に名前が2つあります: " + name.toByteArray().toStdString() +
                                     " と " + local.toByteArray().toStdString());
            const QByteArrayView other = unicodePath(name, extra);
            if (!other.isNull() && other != name && (isAscii(name) || isAscii(other)))
                throw NotWordPackage("パッケージの項目に名前が2つあります: " + name.toByteArray().toStdString() +
                                     " と " + other.toByteArray().toStdString());
            at += static_cast<quint64>(entryHeaderSize + nameSize + extraSize + commentSize);
        }
    }
}

}  // namespace

Archive openPackage(const QByteArray& package)
{
    quint64 declared = 0;
    for (const Directory& directory : declaredDirectories(package))
        declared = std::max(declared, directory.entries);
    if (declared > maxPackageEntries)
        throw DocxError("パッケージの項目が多すぎます(" + std::to_string(maxPackageEntries) + " まで)",
                        files::FailureCause::TooManyEntries);
    const Source source = bufferSource(package.constData(), static_cast<zip_uint64_t>(package.size()));
    if (!source)
        throw DocxError("パッケージを読めません");
    Archive archive = openArchive(source, ZIP_RDONLY);
    if (!archive)
        throw NotWordPackage("zip パッケージではありません");
    refuseDuplicateNames(archive.get());
    refuseSecondNames(package);
    return archive;
}

}  // namespace zelm::kinds::word
