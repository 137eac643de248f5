// Reading the body paragraphs of a .docx package: libzip unpacks it, and its
// small relationships part and its main part are read with QXmlStreamReader,
// the main part as a stream.
#include "docx_package.h"
#include "markup_reader.h"
#include "part_stream.h"
#include "symbol_fonts.h"
#include "zip_package.h"

#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zelm::kinds::word {
namespace {

// Unwinds the reader when the document passes its limit of characters: an
// ordinary outcome, which readBodyParagraphs() returns as nothing.
struct TextOverLimit {};

const char* const officeDocumentTypes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
};
constexpr qint64 maxRelationshipBytes = 1024 * 1024;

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
        throw NotWordPackage("本文パートの名前が使えません");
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
            throw DocxError("パッケージの関連付けに文書型宣言か実体参照があります",
                            files::FailureCause::DocumentTypeDeclaration);
        }
    }
    if (xml.hasError())
        throw DocxError("パッケージの関連付けが XML ではありません: " + xml.errorString().toStdString(),
                        causeOfXmlError(xml));
    if (!found)
        throw NotWordPackage("パッケージに本文パートがありません");
    return *found;
}

// The main part is read as a stream, element by element, with explicit state
// in place of recursion: memory stays bounded by the text kept, and no depth
// of nesting can exhaust the stack.
class ParagraphReader {
public:
    ParagraphReader(PartStream& mainPart, const ReadingLimits& limits)
        : markup_(mainPart, limits.stop, "本文パート"), limits_(limits)
    {}

    ParagraphTexts bodyParagraphs()
    {
        readDocumentStart();
        ParagraphTexts paragraphs;
        readBody(paragraphs);
        return paragraphs;
    }

    // Whether the body holds text that its paragraphs do not carry.
    bool textLeftOut() const { return textLeftOut_ || markup_.passedOverText(); }

private:
    bool isWord(const char* local) const { return markup_.isWord(local); }
    const QXmlStreamReader& xml() const { return markup_.xml(); }
    QXmlStreamReader::TokenType next() { return markup_.next(); }

    QStringView wordAttribute(const char* local) const
    {
        for (const QXmlStreamAttribute& attribute : xml().attributes())
            if (attribute.name() == QLatin1String(local) && isWordNamespace(attribute.namespaceUri()))
                return attribute.value();
        return {};
    }

    // Past the end of an element that holds text the body paragraphs do not
    // carry (a table, a text box, a chart), noting whether it holds any.
    void skipNotingText()
    {
        int inText = 0;  // depth of Word's and math's text elements
        for (int depth = 0;;) {
            const auto token = next();
            if (token == QXmlStreamReader::StartElement) {
                ++depth;
                inText += isWord("t") || markup_.isMath("t") ? 1 : 0;
                textLeftOut_ = textLeftOut_ || markup_.isObjectWithTextElsewhere();
            } else if (token == QXmlStreamReader::EndElement) {
                if (depth-- == 0)
                    return;
                inText -= (inText > 0 && (isWord("t") || markup_.isMath("t"))) ? 1 : 0;
            } else if (token == QXmlStreamReader::Characters && inText > 0 && !xml().text().trimmed().isEmpty()) {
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
            if (xml().tokenType() != QXmlStreamReader::StartDocument)
                continue;
            const QString encoding = xml().documentEncoding().toString().toLower();
            if (!encoding.isEmpty() && encoding != u"utf-8" && !encoding.startsWith(u"utf-16"))
                throw DocxError("本文パートの文字コードが " + encoding.toStdString() + " です(UTF-8 か UTF-16 のみ)");
        }
        if (!isWord("document"))
            throw NotWordPackage("本文パートが Word 文書ではありません");
    }

    // The body, and in it the paragraphs that stand there directly or inside
    // block-level content controls and custom XML (and the branch read of
    // an AlternateContent there: its paragraphs are body paragraphs).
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
            } else if (isWord("altChunk")) {
                textLeftOut_ = true;  // a part imported as it is (HTML, RTF, another document)
                skipElement();
            } else {
                // A table's cells are no body paragraphs; section properties
                // and bookmarks hold no text; whatever else does is noted.
                skipNotingText();
            }
        }
        if (!bodySeen)
            throw NotWordPackage("文書に本文がありません");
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
        return false;
    }

    // Called at a paragraph's start tag; returns at its end tag. An equation
    // (m:oMath, m:oMathPara) is read like a run: its m:t texts, in order.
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
                // Text boxes, shapes and charts hold text of their own.
                if (isWord("drawing") || isWord("pict") || isWord("object"))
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
            } else if (isWord("t") || markup_.isMath("t")) {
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
                ++depth;  // runs, hyperlinks, fields, content controls, insertions, smart tags, equations
            }
        }
    }

    // Every text and CDATA piece of a w:t, exactly as it stands (a U+FEFF included).
    void appendTextContent(QString& text)
    {
        for (;;) {
            const auto token = next();
            if (token == QXmlStreamReader::Characters)
                append(text, xml().text());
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
        } else if (const auto symbol = symbolCharacter(wordAttribute("font"), wordAttribute("char"))) {
            // A symbol is the character its font shows, where that is known.
            const char32_t character = *symbol;
            append(text, QString::fromUcs4(&character, 1));
        } else {
            textLeftOut_ = true;
        }
    }

    MarkupReader markup_;
    const ReadingLimits& limits_;
    qint64 characters_ = 0;     // of all paragraphs so far
    bool textLeftOut_ = false;  // a table, a text box, a chart, a symbol of the body holds text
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
// inside a w:t or an m:t, or a chart or a diagram. One that cannot be read,
// or not within the `budget` of unpacked bytes left, may: it counts as
// holding some. What it unpacks is taken from the budget.
bool partHoldsText(zip_t* archive, const std::string& name, const files::StopCheck& stop, qint64& budget)
{
    std::optional<PartStream> part;
    try {
        part.emplace(archive, name, budget);
        MarkupReader markup(*part, stop, name);
        int inText = 0;
        for (;;) {
            const auto token = markup.next();
            if (token == QXmlStreamReader::EndDocument) {
                budget -= part->bytesRead();
                return markup.passedOverText();
            }
            if (token == QXmlStreamReader::StartElement) {
                inText += markup.isWord("t") || markup.isMath("t") ? 1 : 0;
                if (markup.isObjectWithTextElsewhere())
                    return true;
            } else if (token == QXmlStreamReader::EndElement) {
                inText -= inText > 0 && (markup.isWord("t") || markup.isMath("t")) ? 1 : 0;
            } else if (token == QXmlStreamReader::Characters && inText > 0 &&
                       !markup.xml().text().trimmed().isEmpty()) {
                return true;
            }
        }
    } catch (const DocxError&) {
        return true;
    }
}

// Whether any header, footer, note or comment part holds text. They are
// looked at only for that, and all of them together within the part limit
// of unpacked bytes: a package of forty headers of 60 MiB each costs no
// more than one main part.
bool partsBesideTheBodyHoldText(zip_t* archive, const files::StopCheck& stop)
{
    qint64 budget = maxMainPartBytes;
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (name && isPartBesideTheBody(name) && partHoldsText(archive, name, stop, budget))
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
    mainPart.readToEnd();
    if (textLeftOut)
        *textLeftOut = reader.textLeftOut() || partsBesideTheBodyHoldText(archive.get(), limits.stop);
    return paragraphs;
}

}  // namespace zelm::kinds::word
