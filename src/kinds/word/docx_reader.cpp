// Reading the body paragraphs of a .docx package: libzip unpacks it, and its
// small relationships part and its main part are read with QXmlStreamReader,
// the main part as a stream.
#include "docx_package.h"
#include "markup_guard.h"
#include "whole_deflate.h"
#include "zip_handles.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace zelm::kinds::word {
namespace {

// Unwinds the reader when the document passes its limit of characters: an
// ordinary outcome, which readBodyParagraphs() returns as nothing.
struct TextOverLimit {};

const char* const wordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",  // transitional
    "http://purl.oclc.org/ooxml/wordprocessingml/main",              // strict
};
const char* const officeDocumentTypes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
};
constexpr qint64 maxRelationshipBytes = 1024 * 1024;
// Parts up to this size are unpacked whole, which is faster; larger ones a
// piece at a time, which keeps memory bounded.
constexpr qint64 maxWholePartBytes = 4 * 1024 * 1024;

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

// The most entries that any end-of-directory record of the package declares,
// with the zip64 record it may point to. Every candidate counts, since a
// crafted package may hold several and libzip takes one of them.
quint64 declaredEntries(QByteArrayView package)
{
    constexpr qsizetype endRecordSize = 22;
    constexpr qsizetype zip64LocatorSize = 20;
    constexpr qsizetype zip64RecordSize = 56;
    quint64 most = 0;
    const qsizetype lowest = std::max<qsizetype>(0, package.size() - endRecordSize - 0xFFFF);
    for (qsizetype at = package.size() - endRecordSize; at >= lowest; --at) {
        if (littleEndian(package, at, 4) != 0x06054b50)
            continue;
        most = std::max({most, littleEndian(package, at + 8, 2), littleEndian(package, at + 10, 2)});
        const qsizetype locator = at - zip64LocatorSize;
        if (locator < 0 || littleEndian(package, locator, 4) != 0x07064b50)
            continue;
        const quint64 record = littleEndian(package, locator + 8, 8);
        if (package.size() >= zip64RecordSize && record <= static_cast<quint64>(package.size() - zip64RecordSize) &&
            littleEndian(package, static_cast<qsizetype>(record), 4) == 0x06064b50)
            most = std::max({most, littleEndian(package, static_cast<qsizetype>(record) + 24, 8),
                             littleEndian(package, static_cast<qsizetype>(record) + 32, 8)});
    }
    return most;
}

// Two entries of one name (part names compare without regard to case) would
// let this reader take one and Word another: such a package is refused.
void refuseDuplicateNames(zip_t* archive)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    std::unordered_set<std::string> seen;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (!name)
            throw NotWordPackage("パッケージの目次を読めません");
        std::string folded(name);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (!seen.insert(std::move(folded)).second)
            throw NotWordPackage(std::string("パッケージに同じ名前の項目が2つあります: ") + name);
    }
}

// The package opened for reading. It reads from `package`'s bytes, which
// must outlive it.
Archive openPackage(const QByteArray& package)
{
    if (declaredEntries(package) > maxPackageEntries)
        throw DocxError("パッケージの項目が多すぎます(" + std::to_string(maxPackageEntries) + " まで)");
    const Source source = bufferSource(package.constData(), static_cast<zip_uint64_t>(package.size()));
    if (!source)
        throw DocxError("パッケージを読めません");
    Archive archive = openArchive(source, ZIP_RDONLY);
    if (!archive)
        throw NotWordPackage("zip パッケージではありません");
    refuseDuplicateNames(archive.get());
    return archive;
}

// One part of the package, unpacked a piece at a time and never more than
// `limit` bytes in all, whatever the directory claims, each piece looked at
// by a MarkupGuard before the XML reader sees it. Nothing is ever written to disk.
class PartStream {
public:
    PartStream(zip_t* archive, const std::string& name, qint64 limit) : name_(name), limit_(limit)
    {
        const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
        if (index < 0)
            throw NotWordPackage("パッケージに " + name + " がありません");
        zip_stat_t stat;
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
            throw DocxError(name + " を読めません");
        if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(limit))
            throw PartTooLarge(name + " が大きすぎます");
        whole_ =
            inflateWhole(archive, static_cast<zip_uint64_t>(index), stat, std::min(limit, maxWholePartBytes), name);
        if (whole_)
            return;
        file_ = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
        if (!file_)
            throw DocxError(name + " を開けません");
    }
    ~PartStream()
    {
        if (file_)
            zip_fclose(file_);
    }
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    // The next piece; empty at the end.
    QByteArray next()
    {
        constexpr qsizetype pieceSize = 64 * 1024;
        QByteArray piece;
        if (whole_) {
            piece = whole_->mid(static_cast<qsizetype>(read_), pieceSize);
            read_ += piece.size();
        } else {
            piece.resize(pieceSize);
            const zip_int64_t got = zip_fread(file_, piece.data(), static_cast<zip_uint64_t>(piece.size()));
            if (got < 0)
                throw DocxError(name_ + " を展開できません");
            read_ += got;
            if (read_ > limit_)
                throw PartTooLarge(name_ + " が大きすぎます");
            piece.truncate(static_cast<qsizetype>(got));
        }
        try {
            guard_.feed(piece);
        } catch (const DocxError& error) {
            throw DocxError(name_ + " に受け付けられないものがあります: " + error.what());
        }
        return piece;
    }

private:
    std::string name_;
    qint64 limit_;
    qint64 read_ = 0;
    std::optional<QByteArray> whole_;  // the part unpacked at once, or
    zip_file_t* file_ = nullptr;       // libzip's stream of it
    MarkupGuard guard_;
};

QByteArray readPart(zip_t* archive, const std::string& name, qint64 limit)
{
    PartStream part(archive, name, limit);
    QByteArray content;
    for (QByteArray piece = part.next(); !piece.isEmpty(); piece = part.next())
        content += piece;
    return content;
}

// A name without its prefix: the relationships part is read as written, with
// no namespace processing, so that an undeclared prefix does not refuse it.
QStringView localName(QStringView name)
{
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

QStringView attributeNamed(const QXmlStreamAttributes& attributes, QStringView name)
{
    for (const QXmlStreamAttribute& attribute : attributes)
        if (attribute.qualifiedName() == name)
            return attribute.value();
    return {};
}

// The part a relationship names, when it is the package's internal main
// document; nothing for any other relationship.
std::optional<std::string> mainPartTarget(const QXmlStreamAttributes& attributes)
{
    const QStringView type = attributeNamed(attributes, u"Type");
    bool isMain = false;
    for (const char* wanted : officeDocumentTypes)
        isMain = isMain || type == QLatin1String(wanted);
    if (!isMain || attributeNamed(attributes, u"TargetMode") == u"External")
        return std::nullopt;
    // A part name inside the zip, never a path on disk.
    QString target = QUrl::fromPercentEncoding(attributeNamed(attributes, u"Target").toUtf8());
    while (target.startsWith(u'/'))
        target.remove(0, 1);
    if (target.startsWith(QStringLiteral("./")))
        target.remove(0, 2);
    if (target.isEmpty() || target.contains(QStringLiteral("..")))
        throw DocxError("本文パートの名前が使えません");
    return target.toStdString();
}

// The main part's name, from the package relationships: the first main
// document relationship among the children of its document element.
std::string mainPartName(zip_t* archive)
{
    QXmlStreamReader xml(readPart(archive, "_rels/.rels", maxRelationshipBytes));
    xml.setNamespaceProcessing(false);
    int depth = 0;
    std::optional<std::string> found;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2 && !found && localName(xml.qualifiedName()) == u"Relationship")
                found = mainPartTarget(xml.attributes());
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        } else if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference) {
            throw DocxError("パッケージの関連付けに文書型宣言か実体参照があります");
        }
    }
    if (xml.hasError())
        throw DocxError("パッケージの関連付けが XML ではありません");
    if (!found)
        throw NotWordPackage("パッケージに本文パートがありません");
    return *found;
}

bool isWordNamespace(QStringView uri)
{
    for (const char* wanted : wordNamespaces)
        if (uri == QLatin1String(wanted))
            return true;
    return false;
}

// The main part is read as a stream, element by element, with explicit state
// in place of recursion: memory stays bounded by the text kept, and no depth
// of nesting can exhaust the stack.
class ParagraphReader {
public:
    ParagraphReader(PartStream& mainPart, const ReadingLimits& limits) : mainPart_(mainPart), limits_(limits) {}

    ParagraphTexts bodyParagraphs()
    {
        readDocumentStart();
        ParagraphTexts paragraphs;
        readBody(paragraphs);
        return paragraphs;
    }

private:
    bool isWord(const char* local) const
    {
        return xml_.name() == QLatin1String(local) && isWordNamespace(xml_.namespaceUri());
    }

    QStringView wordAttribute(const char* local) const
    {
        for (const QXmlStreamAttribute& attribute : xml_.attributes())
            if (attribute.name() == QLatin1String(local) && isWordNamespace(attribute.namespaceUri()))
                return attribute.value();
        return {};
    }

    // The next token, unpacking more of the part as the reader needs it; a
    // fault of the XML ends the document.
    QXmlStreamReader::TokenType next()
    {
        for (;;) {
            if (++tokens_ % 4096 == 0)
                limits_.stop();
            const auto token = xml_.readNext();
            if (token == QXmlStreamReader::DTD)
                throw DocxError("本文パートに文書型宣言があります");
            if (token == QXmlStreamReader::EntityReference)
                throw DocxError("本文パートに宣言されていない実体参照があります");
            if (token != QXmlStreamReader::Invalid)
                return token;
            if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
                limits_.stop();
                if (const QByteArray piece = mainPart_.next(); !piece.isEmpty()) {
                    xml_.addData(piece);
                    continue;
                }
            }
            throw DocxError("本文パートが XML ではありません: " + xml_.errorString().toStdString());
        }
    }

    // Past the end of an element that holds text the body paragraphs do not
    // carry (a table, a text box), noting whether it holds any.
    void skipNotingText()
    {
        int inText = 0;  // depth of w:t elements
        for (int depth = 0;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                inText += isWord("t") ? 1 : 0;
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth-- == 0)
                    return;
                inText -= (inText > 0 && isWord("t")) ? 1 : 0;
            } else if (token == QXmlStreamReader::Characters && inText > 0 && !xml_.text().trimmed().isEmpty()) {
                textLeftOut_ = true;
            }
        }
    }

    // Past the end tag of the element whose start tag was just read.
    void skipElement()
    {
        for (int depth = 0;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement)
                ++depth;
            else if (token == QXmlStreamReader::EndElement && depth-- == 0)
                return;
        }
    }

    // Up to the root element, which must be a Word document; the declared
    // encoding, if any, must be one that a Word document may use.
    void readDocumentStart()
    {
        while (next() != QXmlStreamReader::StartElement) {
            if (xml_.tokenType() != QXmlStreamReader::StartDocument)
                continue;
            const QString encoding = xml_.documentEncoding().toString().toLower();
            if (!encoding.isEmpty() && encoding != u"utf-8" && !encoding.startsWith(u"utf-16"))
                throw DocxError("本文パートの文字コードが " + encoding.toStdString() + " です(UTF-8 か UTF-16 のみ)");
        }
        if (!isWord("document"))
            throw NotWordPackage("本文パートが Word 文書ではありません");
    }

    // The body, and in it the paragraphs that stand there directly or inside
    // block-level content controls and custom XML.
    void readBody(ParagraphTexts& paragraphs)
    {
        enum class Level {
            Root,
            Body,
            Container,
            ContentControl
        };
        std::vector<Level> levels{Level::Root};
        bool bodySeen = false;
        while (!levels.empty()) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement) {
                if (levels.back() == Level::Body)
                    return;
                levels.pop_back();
                continue;
            }
            if (token == QXmlStreamReader::EndDocument)
                break;
            if (token != QXmlStreamReader::StartElement)
                continue;
            const Level level = levels.back();
            if (level == Level::Root && isWord("body")) {
                bodySeen = true;
                levels.push_back(Level::Body);
            } else if (level == Level::Root) {
                skipElement();
            } else if (level == Level::ContentControl) {
                if (isWord("sdtContent"))
                    levels.push_back(Level::Container);
                else
                    skipElement();
            } else if (isWord("p")) {
                paragraphs.append(paragraphText());
            } else if (isWord("sdt")) {
                levels.push_back(Level::ContentControl);
            } else if (isWord("customXml")) {
                levels.push_back(Level::Container);
            } else if (isWord("tbl")) {
                skipNotingText();  // a table's cells are no body paragraphs
            } else {
                skipElement();  // section properties, bookmarks and the like
            }
        }
        if (!bodySeen)
            throw DocxError("文書に本文がありません");
    }

    // Elements whose content is never part of what the paragraph shows as text.
    bool isLeftOut() const
    {
        static const char* const leftOut[] = {"pPr",
                                              "rPr",
                                              "sdtPr",
                                              "sdtEndPr",
                                              "del",
                                              "moveFrom",
                                              "drawing",
                                              "pict",
                                              "object",
                                              "instrText",
                                              "delText",
                                              "delInstrText",
                                              "rt",
                                              "fldData",
                                              "footnoteReference",
                                              "endnoteReference",
                                              "commentReference",
                                              "softHyphen"};
        for (const char* local : leftOut)
            if (isWord(local))
                return true;
        return xml_.name() == u"AlternateContent";  // text boxes and drawings, in any namespace
    }

    // Called at a paragraph's start tag; returns at its end tag.
    QString paragraphText()
    {
        QString text;
        // Per open complex field, whether it is still in its instructions; and
        // how many are, so that each text element asks in constant time
        // (a document may leave thousands of fields open).
        std::vector<bool> fields;
        std::size_t inInstructions = 0;
        const auto shown = [&] { return inInstructions == 0; };
        for (int depth = 0;;) {
            const auto token = next();
            if (token == QXmlStreamReader::EndElement) {
                if (depth-- == 0)
                    return text;
                continue;
            }
            if (token != QXmlStreamReader::StartElement)
                continue;  // text outside w:t is markup layout, not content
            if (isLeftOut()) {
                // Text boxes and shapes hold paragraphs of their own.
                if (isWord("drawing") || isWord("pict") || isWord("object") || xml_.name() == u"AlternateContent")
                    skipNotingText();
                else
                    skipElement();
            } else if (isWord("fldChar")) {
                const QStringView type = wordAttribute("fldCharType");
                if (type == u"begin") {
                    fields.push_back(true);
                    ++inInstructions;
                } else if (type == u"separate" && !fields.empty() && fields.back()) {
                    fields.back() = false;
                    --inInstructions;
                } else if (type == u"end" && !fields.empty()) {
                    if (fields.back())
                        --inInstructions;
                    fields.pop_back();
                }
                skipElement();
            } else if (isWord("t")) {
                if (shown())
                    appendTextContent(text);
                else
                    skipElement();
            } else if (isWord("tab") || isWord("ptab") || isWord("br") || isWord("cr") || isWord("noBreakHyphen") ||
                       isWord("sym")) {
                if (shown())
                    appendSpecial(text);
                skipElement();
            } else {
                ++depth;  // runs, hyperlinks, fields, content controls, insertions, smart tags
            }
        }
    }

    // Every text and CDATA piece of a w:t, exactly as it stands (a U+FEFF included).
    void appendTextContent(QString& text)
    {
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::Characters)
                append(text, xml_.text());
            else if (token == QXmlStreamReader::StartElement)
                skipElement();
            else if (token == QXmlStreamReader::EndElement)
                return;
        }
    }

    // Appends to a paragraph's text, counting the document's characters: past
    // the limit, reading stops at once.
    void append(QString& text, QStringView more)
    {
        qint64 lowSurrogates = 0;
        for (const QChar c : more)
            lowSurrogates += c.isLowSurrogate() ? 1 : 0;
        characters_ += more.size() - lowSurrogates;
        if (characters_ > limits_.maxCharacters)
            throw TextOverLimit{};
        text += more;
    }

    void appendSpecial(QString& text)
    {
        if (isWord("tab") || isWord("ptab")) {
            append(text, u"\t");
        } else if (isWord("cr")) {
            append(text, u"\n");
        } else if (isWord("br")) {
            // Page and column breaks end a page or column, not a line of the text.
            const QStringView type = wordAttribute("type");
            if (type.isEmpty() || type == u"textWrapping")
                append(text, u"\n");
        } else if (isWord("noBreakHyphen")) {
            append(text, u"\u2011");
        } else {
            // A symbol's character is a code in its font (Symbol, Wingdings),
            // not a character of the text: it cannot be carried faithfully.
            throw DocxError("記号文字(w:sym)があります");
        }
    }

    PartStream& mainPart_;
    const ReadingLimits& limits_;
    QXmlStreamReader xml_;
    qint64 characters_ = 0;  // of all paragraphs so far
    quint64 tokens_ = 0;

public:
    bool textLeftOut_ = false;  // a table or a text box of the body holds text
};

// The parts whose text is no body paragraph: headers, footers, notes, comments.
bool isPartBesideTheBody(const char* name)
{
    // Matched by hand, not with a regular expression, whose per-thread state
    // would be left in a worker thread.
    const QString lower = QString::fromUtf8(name).toLower();
    if (!lower.startsWith(u"word/") || !lower.endsWith(u".xml"))
        return false;
    const QStringView stem = QStringView(lower).sliced(5, lower.size() - 9);
    for (const char16_t* numbered : {u"header", u"footer"}) {
        const QStringView prefix(numbered);
        if (stem.startsWith(prefix) &&
            std::all_of(stem.begin() + prefix.size(), stem.end(), [](QChar c) { return c.isDigit(); }))
            return true;
    }
    return stem == u"footnotes" || stem == u"endnotes" || stem == u"comments";
}

// Whether a part holds text that a reader of the document sees: characters
// inside a w:t. One that cannot be read may: it counts as holding some.
bool partHoldsText(zip_t* archive, const std::string& name, const files::StopCheck& stop)
{
    try {
        PartStream part(archive, name, maxMainPartBytes);
        QXmlStreamReader xml;
        int inText = 0;
        for (;;) {
            const auto token = xml.readNext();
            if (token == QXmlStreamReader::Invalid) {
                if (xml.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    return true;
                stop();
                const QByteArray piece = part.next();
                if (piece.isEmpty())
                    return true;
                xml.addData(piece);
            } else if (token == QXmlStreamReader::EndDocument) {
                return false;
            } else if (token == QXmlStreamReader::StartElement) {
                inText += xml.name() == u"t" && isWordNamespace(xml.namespaceUri()) ? 1 : 0;
            } else if (token == QXmlStreamReader::EndElement) {
                inText -= inText > 0 && xml.name() == u"t" ? 1 : 0;
            } else if (token == QXmlStreamReader::Characters && inText > 0 && !xml.text().trimmed().isEmpty()) {
                return true;
            }
        }
    } catch (const DocxError&) {
        return true;
    }
}

// Whether any header, footer, note or comment part holds text.
bool partsBesideTheBodyHoldText(zip_t* archive, const files::StopCheck& stop)
{
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (name && isPartBesideTheBody(name) && partHoldsText(archive, name, stop))
            return true;
    }
    return false;
}

}  // namespace

std::optional<ParagraphTexts> readBodyParagraphs(const QByteArray& package, const ReadingLimits& limits,
                                                 bool* textLeftOut)
{
    Archive archive = openPackage(package);
    PartStream mainPart(archive.get(), mainPartName(archive.get()), maxMainPartBytes);
    std::optional<ParagraphTexts> paragraphs;
    ParagraphReader reader(mainPart, limits);
    try {
        paragraphs = reader.bodyParagraphs();
    } catch (const TextOverLimit&) {
        return std::nullopt;
    }
    if (textLeftOut)
        *textLeftOut = reader.textLeftOut_ || partsBesideTheBodyHoldText(archive.get(), limits.stop);
    return paragraphs;
}

}  // namespace zelm::kinds::word
