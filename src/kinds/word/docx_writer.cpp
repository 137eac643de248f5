// Building a new .docx package from paragraph texts: our own blank document
// (A4, Japanese as the document language, a Japanese East Asian font).
#include "docx_package.h"
#include "text/code_points.h"
#include "whole_deflate.h"
#include "zip_handles.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zelm::kinds::word {
namespace {

// Turns a list of paragraph texts into the bytes of a finished .docx package. buildDocument() has
// the texts escaped into one XML main part, deflates it, and joins it with fixed parts that are
// deflated on first use and then shared by later documents. zipPackage() receives only pointers to
// those parts, so their owners must live until it returns. ParagraphTexts, the input, keeps its
// paragraphs in one string with a list of end offsets. Characters that XML cannot hold, too much
// text and zip failures end in a DocxError, and canHold() lets a caller test a text beforehand.
const char* const contentTypes =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
    R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
    R"(<Default Extension="xml" ContentType="application/xml"/>)"
    R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
    R"(<Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/>)"
    R"(<Override PartName="/word/settings.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"/>)"
    R"(<Override PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>)"
    R"(<Override PartName="/docProps/app.xml" ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>)"
    R"(</Types>)";

// Targets here count from the package root and must match the entry names given in fixedParts()
// and buildDocument(), as must the part names in contentTypes. The reader finds the main part
// through the officeDocument relationship, not by a fixed name.
const char* const packageRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties" Target="docProps/core.xml"/>)"
    R"(<Relationship Id="rId3" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" Target="docProps/app.xml"/>)"
    R"(</Relationships>)";

// These targets count from the folder of the main part, so "styles.xml" means word/styles.xml.
const char* const documentRelationships =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
    R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/>)"
    R"(<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings" Target="settings.xml"/>)"
    R"(</Relationships>)";

// appendParagraph() writes no paragraph or run properties, so the look of the text comes from
// these defaults. Font sizes are in half points: 21 is 10.5 pt.
const char* const styles =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:docDefaults><w:rPrDefault><w:rPr>)"
    R"(<w:rFonts w:ascii="Century" w:eastAsia="游明朝" w:hAnsi="Century" w:cs="Times New Roman"/>)"
    R"(<w:kern w:val="2"/><w:sz w:val="21"/><w:szCs w:val="22"/>)"
    R"(<w:lang w:val="en-US" w:eastAsia="ja-JP" w:bidi="ar-SA"/>)"
    R"(</w:rPr></w:rPrDefault><w:pPrDefault/></w:docDefaults>)"
    R"(<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>)"
    R"(<w:pPr><w:widowControl w:val="0"/><w:jc w:val="both"/></w:pPr></w:style>)"
    R"(<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont"><w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/><w:unhideWhenUsed/></w:style>)"
    R"(</w:styles>)";

// Tabs are written without tab stops of their own, so defaultTabStop places them: 840 twentieths
// of a point are 42 pt, four characters of 10.5 pt.
const char* const settings =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:settings xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
    R"(<w:defaultTabStop w:val="840"/><w:characterSpacingControl w:val="compressPunctuation"/>)"
    R"(<w:compat><w:compatSetting w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/></w:compat>)"
    R"(<w:themeFontLang w:val="en-US" w:eastAsia="ja-JP"/>)"
    R"(</w:settings>)";

// Holds no title, author or time, so the same deflated bytes fit every document.
const char* const coreProperties =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<cp:coreProperties xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" )"
    R"(xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" )"
    R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:language>ja-JP</dc:language></cp:coreProperties>)";

const char* const appProperties =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"><Application>zelm</Application></Properties>)";

// Leaves w:document and w:body open. documentEnd closes both, so whole paragraphs must be all that
// comes between them.
const char* const documentStart =
    R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
    "\n"
    R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";

// A4 portrait with the margins and line grid of a Japanese blank document.
const char* const documentEnd =
    R"(<w:sectPr><w:pgSz w:w="11906" w:h="16838"/>)"
    R"(<w:pgMar w:top="1985" w:right="1701" w:bottom="1701" w:left="1701" w:header="851" w:footer="992" w:gutter="0"/>)"
    R"(<w:cols w:space="425"/><w:docGrid w:type="lines" w:linePitch="360"/></w:sectPr></w:body></w:document>)";

bool isXmlCharacter(char32_t c)
{
    // The gaps matter: control characters other than tab, line feed and carriage return, the
    // surrogates D800 to DFFF, and FFFE and FFFF are refused. U+000B fails, U+3042 passes.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The first character of `text` that XML cannot hold (a lone surrogate half
// among them), if any.
std::optional<char32_t> firstUnholdable(QStringView text)
{
    for (qsizetype i = 0; i < text.size();) {
        const zelm::text::CodePoint c = zelm::text::codePointAt(text, i);
        if (c.isLoneSurrogate() || !isXmlCharacter(c.value))
            return c.value;
        // Steps over both halves of a surrogate pair, so the second half is not taken for a lone
        // one.
        i += c.units;
    }
    return std::nullopt;
}

[[noreturn]] void refuseCharacter(char32_t unholdable)
{
    // The code is padded to four hexadecimal digits: 0xB is shown as 000B.
    throw DocxError(QStringLiteral("the text holds U+%1, which a Word document cannot hold")
                        .arg(static_cast<uint>(unholdable), 4, 16, QChar(u'0'))
                        .toUpper()
                        .toStdString());
}

// Characters of a w:t as UTF-8, with the three that markup needs escaped;
// a character XML cannot hold (a lone surrogate half among them) refuses
// the document.
void appendEscaped(std::string& xml, QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype count = text.size();
    // Quotes may stay as they are, since the text goes between tags and never into an attribute.
    // Escaping ">" also keeps "]]>" out, which XML forbids in text.
    const auto isPlain = [](char16_t c) { return c >= 0x20 && c < 0x80 && c != '&' && c != '<' && c != '>'; };
    for (qsizetype i = 0; i < count; ++i) {
        if (isPlain(units[i])) {
            // A stretch of plain ASCII (the digits of an encrypted document)
            // narrowed in one go.
            qsizetype end = i + 1;
            while (end < count && isPlain(units[end]))
                ++end;
            const std::size_t at = xml.size();
            xml.resize(at + static_cast<std::size_t>(end - i));
            std::copy(units + i, units + end, xml.begin() + static_cast<std::ptrdiff_t>(at));
            // Stops on the last unit copied, because the loop's own ++i moves past it.
            i = end - 1;
            continue;
        }
        switch (units[i]) {
        // Inside this switch, continue goes on with the for loop, so an escaped character does not
        // reach the code point path below.
        case '&': xml += "&amp;"; continue;
        case '<': xml += "&lt;"; continue;
        case '>': xml += "&gt;"; continue;
        default: break;
        }
        const zelm::text::CodePoint c = zelm::text::codePointAt(text, i);
        if (!isXmlCharacter(c.value))  // a lone surrogate half among them
            refuseCharacter(c.value);
        // UTF-8 needs at most four bytes for a code point, and no terminator is kept since the
        // length is passed along.
        char bytes[4];
        xml.append(bytes, static_cast<std::size_t>(zelm::text::putUtf8(c.value, bytes)));
        // The loop adds the last unit itself: a surrogate pair adds 1 here and 1 there.
        i += c.units - 1;
    }
}

bool isBreak(char16_t c)
{
    // The reader turns w:tab back into a tab and w:br into a line feed, so a carriage return
    // written here is read back as a line feed.
    return c == u'\t' || c == u'\n' || c == u'\r';
}

// The markup of a paragraph, written by appendParagraph() and counted by
// paragraphBytes().
constexpr std::string_view emptyParagraph = "<w:p/>";
constexpr std::string_view paragraphStart = "<w:p><w:r>";
constexpr std::string_view paragraphEnd = "</w:r></w:p>";
constexpr std::string_view tabElement = "<w:tab/>";
constexpr std::string_view breakElement = "<w:br/>";
constexpr std::string_view textStart = R"(<w:t xml:space="preserve">)";
constexpr std::string_view textEnd = "</w:t>";

// The end of the piece of text that starts at `i`: the next tab or line break.
qsizetype pieceEnd(QStringView text, qsizetype i)
{
    while (i < text.size() && !isBreak(text[i].unicode()))
        ++i;
    return i;
}

// A paragraph: one run whose text pieces lie between tabs and line breaks,
// each written straight from the paragraph's text.
void appendParagraph(std::string& xml, QStringView text)
{
    if (text.isEmpty()) {
        xml += emptyParagraph;
        return;
    }
    xml += paragraphStart;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            xml += c == u'\t' ? tabElement : breakElement;
            ++i;
            continue;
        }
        const qsizetype end = pieceEnd(text, i + 1);
        xml += textStart;
        appendEscaped(xml, text.sliced(i, end - i));
        xml += textEnd;
        i = end;
    }
    xml += paragraphEnd;
}

// The bytes that appendEscaped() writes for a text it takes.
qint64 escapedBytes(QStringView text)
{
    qint64 bytes = 0;
    for (qsizetype i = 0; i < text.size();) {
        const char16_t unit = text[i].unicode();
        if (unit < 0x80) {
            bytes += unit == u'&' ? 5 : (unit == u'<' || unit == u'>') ? 4 : 1;
            ++i;
            continue;
        }
        const zelm::text::CodePoint c = zelm::text::codePointAt(text, i);
        bytes += c.value < 0x800 ? 2 : c.value < 0x10000 ? 3 : 4;
        i += c.units;
    }
    return bytes;
}

// The bytes that appendParagraph() writes for a text.
qint64 paragraphBytes(QStringView text)
{
    if (text.isEmpty())
        return static_cast<qint64>(emptyParagraph.size());
    auto bytes = static_cast<qint64>(paragraphStart.size() + paragraphEnd.size());
    for (qsizetype i = 0; i < text.size();) {
        const char16_t c = text[i].unicode();
        if (isBreak(c)) {
            bytes += static_cast<qint64>(c == u'\t' ? tabElement.size() : breakElement.size());
            ++i;
            continue;
        }
        const qsizetype end = pieceEnd(text, i + 1);
        bytes += static_cast<qint64>(textStart.size() + textEnd.size()) + escapedBytes(text.sliced(i, end - i));
        i = end;
    }
    return bytes;
}

}  // namespace

bool canHold(QStringView text)
{
    // An empty text can be held. The answer covers characters only, not the size limit that
    // append() checks.
    return !firstUnholdable(text);
}

ParagraphTexts::ParagraphTexts(std::initializer_list<QString> texts)
{
    for (const QString& text : texts)
        append(text);
}

ParagraphTexts::ParagraphTexts(const QStringList& texts)
{
    for (const QString& text : texts)
        append(text);
}

void ParagraphTexts::append(QStringView text)
{
    // The offsets are 32 bits wide, so the joined text may reach 4294967295 UTF-16 units. Checking
    // before anything is changed leaves the earlier paragraphs intact when this throws.
    if (all_.size() + text.size() > std::numeric_limits<quint32>::max())
        throw DocxError("文書の文字が多すぎます");
    all_ += text;
    // Only ends are kept, since a paragraph starts where the one before it ended. "ab", "" and "c"
    // give the text "abc" and the ends 2, 2, 3.
    ends_.push_back(static_cast<quint32>(all_.size()));
}

QStringView ParagraphTexts::at(qsizetype index) const
{
    // With the ends 2, 2, 3, index 1 gives an empty view at 2 and index 2 gives one unit from 2.
    // The index must be below the number of paragraphs. The view points into the joined string, so
    // a later append() may leave it dangling.
    const qsizetype start = index == 0 ? 0 : ends_[static_cast<std::size_t>(index - 1)];
    return QStringView(all_).sliced(start, ends_[static_cast<std::size_t>(index)] - start);
}

namespace {

// The main part: our template's body with one paragraph for each text.
std::string documentXml(const ParagraphTexts& paragraphs)
{
    // Reserved whole, at its exact size: growing a string of many paragraphs
    // doubles it, and for a moment holds both copies.
    std::string document;
    document.reserve(static_cast<std::size_t>(mainPartBytes(paragraphs)));
    document += documentStart;
    for (qsizetype i = 0; i < paragraphs.size(); ++i)
        appendParagraph(document, paragraphs.at(i));
    document += documentEnd;
    return document;
}

// The parts every document shares, deflated once.
const std::vector<std::pair<const char*, DeflatedPart>>& fixedParts()
{
    // Built by the first call, even when several threads arrive together, and kept until the
    // program ends, so pointers to its elements stay valid. If deflating throws, the next call
    // tries again.
    static const std::vector<std::pair<const char*, DeflatedPart>> parts = [] {
        std::vector<std::pair<const char*, DeflatedPart>> deflated;
        for (const auto& [name, content] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"[Content_Types].xml", contentTypes},
                 {"_rels/.rels", packageRelationships},
                 {"word/_rels/document.xml.rels", documentRelationships},
                 {"word/styles.xml", styles},
                 {"word/settings.xml", settings},
                 {"docProps/core.xml", coreProperties},
                 {"docProps/app.xml", appProperties},
             })
            deflated.emplace_back(name, deflateWhole(content));
        return deflated;
    }();
    return parts;
}

// The zip package of the given deflated parts, in their order.
QByteArray zipPackage(const std::vector<std::pair<const char*, const DeflatedPart*>>& parts)
{
    const Source buffer = bufferSource(nullptr, 0);
    Archive archive = buffer ? openArchive(buffer, ZIP_TRUNCATE) : Archive();
    if (!archive)
        throw DocxError("パッケージを作れません");
    for (const auto& [name, part] : parts) {
        Source source = deflatedSource(*part);
        // libzip takes over the source only when the add succeeds. On failure the handle still
        // owns it and frees it during the throw.
        const zip_int64_t index = source ? zip_file_add(archive.get(), name, source.get(), ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0)
            throw DocxError("パッケージにパートを追加できません");
        source.release();  // the archive has it now
    }
    // The package is written into the buffer here, not while parts are being added. A failed close
    // leaves the archive open, so its handle must still discard it.
    if (zip_close(archive.get()) < 0)
        throw DocxError("パッケージを完成できません");
    archive.release();  // closed: nothing left to discard
    QByteArray bytes = readAll(buffer);
    // A finished package always has entries and so is never empty; no bytes means that reading the
    // buffer failed.
    if (bytes.isEmpty())
        throw DocxError("完成したパッケージを読めません");
    return bytes;
}

}  // namespace

qint64 mainPartBytes(const ParagraphTexts& paragraphs)
{
    auto bytes = static_cast<qint64>(std::strlen(documentStart) + std::strlen(documentEnd));
    for (qsizetype i = 0; i < paragraphs.size(); ++i)
        bytes += paragraphBytes(paragraphs.at(i));
    return bytes;
}

QByteArray buildDocument(const ParagraphTexts& paragraphs)
{
    // Must stay alive until zipPackage() returns, because the list below points to it.
    const DeflatedPart document = deflateWhole(documentXml(paragraphs));
    const auto& fixed = fixedParts();
    // The parts in the order packages have always had: the main part third.
    std::vector<std::pair<const char*, const DeflatedPart*>> parts;
    for (std::size_t i = 0; i < fixed.size(); ++i) {
        // Puts the main part after the content types and package relationships and before its own
        // relationships. Changing the order of fixedParts() shifts this place too.
        if (i == 2)
            parts.emplace_back("word/document.xml", &document);
        parts.emplace_back(fixed[i].first, &fixed[i].second);
    }
    return zipPackage(parts);
}

}  // namespace zelm::kinds::word
