#pragma once
// Small .docx packages made in memory, with whatever document part a test needs.
#include "kinds/word/docx_package.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QStringList>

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

// A zip of the given parts, deflated except those named in `stored`.
inline QByteArray zipOf(const QList<QPair<QByteArray, QByteArray>>& parts, const QList<QByteArray>& stored = {})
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
            zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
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

// A transitional document whose body is `bodyXml`, with the w prefix bound.
inline QByteArray document(const QByteArray& bodyXml, const QByteArray& prefix = "w")
{
    const QByteArray p = prefix.isEmpty() ? QByteArray() : prefix + ":";
    const QByteArray binding = prefix.isEmpty() ? QByteArray("xmlns") : "xmlns:" + prefix;
    QByteArray body = bodyXml;
    if (prefix != "w")
        body.replace("w:", p);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><" + p + "document " + binding + "=\"" +
           wordNs + "\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><" + p + "body>" +
           body + "</" + p + "body></" + p + "document>";
}

}  // namespace docxfixtures
