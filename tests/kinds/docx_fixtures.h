#pragma once
// Small .docx packages made in memory, with whatever document part a test needs.
#include "kinds/word/docx_package.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

#include <tuple>
#include <zip.h>

namespace docxfixtures {

// The paragraphs' texts, one string each.
inline QStringList listOf(const zelm::kinds::word::ParagraphTexts& paragraphs)
{
    QStringList list;
    for (qsizetype i = 0; i < paragraphs.size(); ++i)
        list.append(paragraphs.at(i).toString());
    return list;
}
// The same of a document read whole (one over the reading's limit fails the test's call).
inline QStringList listOf(const std::optional<zelm::kinds::word::ParagraphTexts>& paragraphs)
{
    return listOf(paragraphs.value());
}

inline const char* const wordNs = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// A zip of the given parts, deflated except those named in `stored`, which
// are packed by `method` (stored, unless another is given).
inline QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& parts, const QList<QByteArray>& stored = {},
                        zip_int32_t method = ZIP_CM_STORE)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    for (const auto& [name, content] : parts) {
        zip_source_t* part =
            zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), part, ZIP_FL_ENC_UTF_8);
        if (stored.contains(name))
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0);
    }
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes;
}

// `bytes` with a 32-bit field of the central directory entry of part `name`
// set to `value`: 16 is the CRC, 20 the packed size, 24 the unpacked size.
inline QByteArray withDirectoryField(QByteArray bytes, const QByteArray& name, int field, quint32 value)
{
    for (qsizetype at = bytes.indexOf("PK\x01\x02"); at >= 0; at = bytes.indexOf("PK\x01\x02", at + 4)) {
        const auto byte = [&](qsizetype i) { return static_cast<quint8>(bytes[at + i]); };
        const int nameLength = byte(28) | byte(29) << 8;
        if (bytes.mid(at + 46, nameLength) != name)
            continue;
        for (int i = 0; i < 4; ++i)
            bytes[at + field + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return bytes;
}

// `bytes` with the compression method of part `name` set to `method` in its
// local header and its directory entry (its data stays as it was).
inline QByteArray withMethod(QByteArray bytes, const QByteArray& name, quint16 method)
{
    const auto patch = [&](const char* signature, int methodAt, int nameLengthAt, int nameAt) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const int nameLength =
                static_cast<quint8>(bytes[at + nameLengthAt]) | static_cast<quint8>(bytes[at + nameLengthAt + 1]) << 8;
            if (bytes.mid(at + nameAt, nameLength) != name)
                continue;
            bytes[at + methodAt] = static_cast<char>(method & 0xFF);
            bytes[at + methodAt + 1] = static_cast<char>(method >> 8);
        }
    };
    patch("PK\x03\x04", 8, 26, 30);
    patch("PK\x01\x02", 10, 28, 46);
    return bytes;
}

// `bytes` with a field of `size` bytes set to `value` in the local header
// (at `localAt`) and the directory entry (at `directoryAt`) of part `name`:
// the general purpose flags are at 6 and 8, the CRC at 14 and 16.
inline QByteArray withHeaderField(QByteArray bytes, const QByteArray& name, int localAt, int directoryAt, int size,
                                  quint32 value)
{
    const auto patch = [&](const char* signature, int fieldAt, int nameLengthAt, int nameAt) {
        for (qsizetype at = bytes.indexOf(signature); at >= 0; at = bytes.indexOf(signature, at + 4)) {
            const int nameLength =
                static_cast<quint8>(bytes[at + nameLengthAt]) | static_cast<quint8>(bytes[at + nameLengthAt + 1]) << 8;
            if (bytes.mid(at + nameAt, nameLength) != name)
                continue;
            for (int i = 0; i < size; ++i)
                bytes[at + fieldAt + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
    };
    patch("PK\x03\x04", localAt, 26, 30);
    patch("PK\x01\x02", directoryAt, 28, 46);
    return bytes;
}

// `bytes` with part `name` marked as encrypted with a zip password (flag
// bit 0), as zip tools write it; its data stays as it was.
inline QByteArray withPasswordFlag(const QByteArray& bytes, const QByteArray& name)
{
    return withHeaderField(bytes, name, 6, 8, 1, 1);
}

// `bytes` with the CRC that part `name` declares not that of its content.
inline QByteArray withWrongCrc(const QByteArray& bytes, const QByteArray& name)
{
    return withHeaderField(bytes, name, 14, 16, 4, 0x12345678);
}

// `bytes` with the deflated data of part `name` begun by a block of the
// reserved type, which no inflater takes.
inline QByteArray withBrokenDeflate(QByteArray bytes, const QByteArray& name)
{
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        const auto field = [&](int i) {
            return static_cast<qsizetype>(static_cast<quint8>(bytes[at + i]) | static_cast<quint8>(bytes[at + i + 1])
                                                                                   << 8);
        };
        if (bytes.mid(at + 30, field(26)) == name) {
            bytes[at + 30 + field(26) + field(28)] = static_cast<char>(0xFF);
            break;
        }
    }
    return bytes;
}

// The CRC-32 of zip (and of its Unicode path field), bit by bit.
inline quint32 zipCrc(const QByteArray& bytes)
{
    quint32 crc = 0xFFFFFFFF;
    for (const char byte : bytes) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
    }
    return ~crc;
}

// A zip of the given parts, each entry named as written and, where a second
// name is given, also by an Info-ZIP Unicode path field (0x7075) that names
// it otherwise: readers that take the field see the second name, readers
// that do not the first. libzip will not write that field, so another of
// the same size is written and renumbered in place. The parts are stored and
// must not hold "zz".
inline QByteArray zipWithUnicodePaths(const QList<std::tuple<QByteArray, QByteArray, QByteArray>>& entries)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    zip_source_keep(buffer);
    constexpr quint16 placeholder = 0x7A7A;
    for (const auto& [name, unicodeName, content] : entries) {
        zip_source_t* part =
            zip_source_buffer(archive, content.constData(), static_cast<zip_uint64_t>(content.size()), 0);
        const zip_int64_t index = zip_file_add(archive, name.constData(), part, 0);
        // Stored, so that the placeholder's number appears nowhere else.
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
        if (unicodeName.isEmpty())
            continue;
        QByteArray field(1, '\x01');
        const quint32 crc = zipCrc(name);
        for (int i = 0; i < 4; ++i)
            field += static_cast<char>((crc >> (8 * i)) & 0xFF);
        field += unicodeName;
        zip_file_extra_field_set(archive, static_cast<zip_uint64_t>(index), placeholder, ZIP_EXTRA_FIELD_NEW,
                                 reinterpret_cast<const zip_uint8_t*>(field.constData()),
                                 static_cast<zip_uint16_t>(field.size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
    }
    zip_close(archive);
    zip_stat_t stat;
    zip_source_stat(buffer, &stat);
    QByteArray bytes(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
    zip_source_open(buffer);
    zip_source_read(buffer, bytes.data(), stat.size);
    zip_source_close(buffer);
    zip_source_free(buffer);
    zip_error_fini(&error);
    return bytes.replace("\x7A\x7A", "\x75\x70");
}

// A stored zip whose every size, offset and count is given in zip64 fields
// only: the directory's sizes and local header offsets all ones with their
// values in zip64 fields, and the end record's counts and offset all ones
// with theirs in the zip64 end record, as some zip tools write any package.
inline QByteArray zip64Throughout(const QList<QPair<QByteArray, QByteArray>>& parts)
{
    const auto le = [](quint64 value, int size) {
        QByteArray bytes;
        for (int i = 0; i < size; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
        return bytes;
    };
    constexpr quint64 ones32 = 0xFFFFFFFF;
    QByteArray zip;
    QByteArray directory;
    for (const auto& [name, content] : parts) {
        const quint64 offset = static_cast<quint64>(zip.size());
        const auto size = static_cast<quint64>(content.size());
        const QByteArray common = le(45, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(zipCrc(content), 4) + le(ones32, 4) +
                                  le(ones32, 4) + le(static_cast<quint64>(name.size()), 2);
        const QByteArray localExtra = le(1, 2) + le(16, 2) + le(size, 8) + le(size, 8);
        zip +=
            le(0x04034b50, 4) + common + le(static_cast<quint64>(localExtra.size()), 2) + name + localExtra + content;
        const QByteArray extra = le(1, 2) + le(24, 2) + le(size, 8) + le(size, 8) + le(offset, 8);
        directory += le(0x02014b50, 4) + le(45, 2) + common + le(static_cast<quint64>(extra.size()), 2) + le(0, 2) +
                     le(0, 2) + le(0, 2) + le(0, 4) + le(ones32, 4) + name + extra;
    }
    const auto count = static_cast<quint64>(parts.size());
    const auto directoryAt = static_cast<quint64>(zip.size());
    zip += directory;
    const auto recordAt = static_cast<quint64>(zip.size());
    zip += le(0x06064b50, 4) + le(44, 8) + le(45, 2) + le(45, 2) + le(0, 4) + le(0, 4) + le(count, 8) + le(count, 8) +
           le(static_cast<quint64>(directory.size()), 8) + le(directoryAt, 8);
    zip += le(0x07064b50, 4) + le(0, 4) + le(recordAt, 8) + le(1, 4);
    zip += le(0x06054b50, 4) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(0xFFFF, 2) + le(ones32, 4) +
           le(ones32, 4) + le(0, 2);
    return zip;
}

// The unpacked size of one part of a package; -1 for none.
inline qint64 partSize(const QByteArray& bytes, const char* name)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source =
        zip_source_buffer_create(bytes.constData(), static_cast<zip_uint64_t>(bytes.size()), 0, &error);
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    qint64 size = -1;
    zip_stat_t stat;
    if (archive && zip_stat(archive, name, 0, &stat) == 0)
        size = static_cast<qint64>(stat.size);
    if (archive)
        zip_discard(archive);
    else
        zip_source_free(source);
    zip_error_fini(&error);
    return size;
}

// The package relationships that name `mainPart` as the main document.
inline QByteArray
mainRelationships(const QByteArray& mainPart,
                  const QByteArray& relationshipType =
                      "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument")
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships "
           "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
           "<Relationship Id=\"rId1\" Type=\"" +
           relationshipType + "\" Target=\"/" + mainPart + "\"/></Relationships>";
}

// A package whose main part (at `mainPart`) is `documentXml`.
inline QByteArray package(const QByteArray& documentXml, const QByteArray& mainPart = "word/document.xml",
                          const QByteArray& relationshipType =
                              "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
                          const QList<QByteArray>& stored = {})
{
    const QByteArray rels = mainRelationships(mainPart, relationshipType);
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
        "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>";
    return zipOf({{"[Content_Types].xml", types}, {"_rels/.rels", rels}, {mainPart, documentXml}}, stored);
}

// The prefixes that Word binds on its document element, besides w: markup
// compatibility, math, relationships, drawing and its extensions.
inline const char* const officeBindings =
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\""
    " xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\""
    " xmlns:dgm=\"http://schemas.openxmlformats.org/drawingml/2006/diagram\""
    " xmlns:cx=\"http://schemas.microsoft.com/office/drawing/2014/chartex\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w16se=\"http://schemas.microsoft.com/office/word/2015/wordml/symex\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " mc:Ignorable=\"w14 w16se\"";

// A transitional document whose body is `bodyXml`, with the w prefix and
// Word's other prefixes bound.
inline QByteArray document(const QByteArray& bodyXml, const QByteArray& prefix = "w")
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ":";
    const QByteArray binding = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix;
    QByteArray body = bodyXml;
    if (prefix != "w")
        body.replace("w:", p);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + p + "document " + binding + "=\"" +
           wordNs + "\"" + officeBindings + "><" + p + "body>" + body + "</" + p + "body></" + p + "document>";
}

// Test documents made of paragraph texts, and what the reader reads of them.
inline QByteArray paragraphsXml(const QStringList& texts)
{
    QByteArray xml;
    for (const QString& text : texts)
        xml += text.isEmpty() ? QByteArray("<w:p/>")
                              : "<w:p><w:r><w:t xml:space=\"preserve\">" + text.toUtf8() + "</w:t></w:r></w:p>";
    return xml;
}

inline QStringList readTexts(const QByteArray& package)
{
    return listOf(zelm::kinds::word::readBodyParagraphs(package));
}

inline QByteArray build(const QStringList& texts)
{
    zelm::kinds::word::ParagraphTexts paragraphs;
    for (const QString& text : texts)
        paragraphs.append(text);
    return zelm::kinds::word::buildDocument(paragraphs);
}

// A package with two entries named word/document.xml: one reader may take
// the first, another the second. libzip will not write such a package, so
// the second entry is renamed in place (a name of the same length keeps
// every offset).
inline QByteArray packageWithTwoMainParts(const QByteArray& first, const QByteArray& second)
{
    QByteArray twice = zipOf(
        {{"[Content_Types].xml",
          "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"_rels/.rels", mainRelationships("word/document.xml")},
         {"word/document.xml", first},
         {"word/documenX.xml", second}});
    twice.replace("word/documenX.xml", "word/document.xml");
    return twice;
}

// `bytes` with the local header of the entry that the directory names
// `name` naming it `localName` instead (of the same length): a reader that
// walks the local headers sees another part than one that reads the
// directory.
inline QByteArray withLocalName(QByteArray bytes, const QByteArray& name, const QByteArray& localName)
{
    for (qsizetype at = bytes.indexOf("PK\x03\x04"); at >= 0; at = bytes.indexOf("PK\x03\x04", at + 4)) {
        const auto nameSize = static_cast<qsizetype>(static_cast<unsigned char>(bytes[at + 26]) |
                                                     static_cast<unsigned char>(bytes[at + 27]) << 8);
        if (bytes.sliced(at + 30, nameSize) == name) {
            bytes.replace(at + 30, nameSize, localName);
            break;
        }
    }
    return bytes;
}

// Word's own compound-file format: an old .doc, or a .docx encrypted with a password.
inline QByteArray compoundFile(bool passwordProtected)
{
    QByteArray bytes("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    bytes += QByteArray(504, '\0');
    if (passwordProtected)
        bytes += QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);
    else
        bytes += QByteArray("W\0o\0r\0d\0D\0o\0c\0u\0m\0e\0n\0t\0", 24);
    return bytes + QByteArray(512, '\0');
}

inline QByteArray simpleDocument(const QStringList& texts)
{
    return package(document(paragraphsXml(texts)));
}

}  // namespace docxfixtures
