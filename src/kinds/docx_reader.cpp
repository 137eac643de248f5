// Reading the body paragraphs of a .docx package (libzip and pugixml).
#include "docx_package.h"

#include <QUrl>
#include <pugixml.hpp>
#include <zip.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace zelm::kinds::docx {
namespace {

const char* const wordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",  // transitional
    "http://purl.oclc.org/ooxml/wordprocessingml/main",              // strict
};
const char* const officeDocumentTypes[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument",
    "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument",
};
// Bounds `_rels/.rels`, which is unpacked before the main part is known.
constexpr qint64 maxRelationshipBytes = 1024 * 1024;

// Discarding closes the archive without writing anything back.
struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

// The zip source refers to the bytes of `package` without copying them (the 0 leaves their
// ownership with the caller), so `package` must outlive the returned archive.
Archive openArchive(const QByteArray& package)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(package.constData(), static_cast<zip_uint64_t>(package.size()), 0, &error);
    if (!source) {
        zip_error_fini(&error);
        throw DocxError("cannot read the package");
    }
    zip_t* archive = zip_open_from_source(source, ZIP_RDONLY, &error);
    zip_error_fini(&error);
    if (!archive) {
        // Only a successful open takes over the source; after a failed one it is still ours to
        // free.
        zip_source_free(source);
        throw DocxError("not a zip package");
    }
    return Archive(archive);
}

// Reads one part into memory, refusing more than `limit` bytes whatever the
// directory claims. Nothing is ever written to disk.
std::string readPart(zip_t* archive, const std::string& name, qint64 limit)
{
    // Letter case is ignored, so a relationship may spell the part's name differently from the zip
    // directory.
    const zip_int64_t index = zip_name_locate(archive, name.c_str(), ZIP_FL_NOCASE);
    if (index < 0)
        throw DocxError("the package has no part " + name);
    zip_stat_t stat;
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0)
        throw DocxError("cannot read the part " + name);
    // An early refusal from the declared size, before anything is unpacked. The size may be absent
    // or wrong, so the loop below counts the real bytes as well.
    if ((stat.valid & ZIP_STAT_SIZE) && stat.size > static_cast<zip_uint64_t>(limit))
        throw DocxError("the part " + name + " is too large");
    zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0);
    if (!file)
        throw DocxError("cannot open the part " + name);
    std::string content;
    char buffer[64 * 1024];
    for (;;) {
        const zip_int64_t got = zip_fread(file, buffer, sizeof buffer);
        if (got < 0) {
            zip_fclose(file);
            throw DocxError("cannot unpack the part " + name);
        }
        if (got == 0)
            break;
        // Checked before appending, so `content` never grows past the limit. A part of exactly
        // `limit` bytes passes: at 1 MiB that is 16 full buffers, and one more byte is refused.
        if (static_cast<qint64>(content.size()) + got > limit) {
            zip_fclose(file);
            throw DocxError("the part " + name + " is too large");
        }
        content.append(buffer, static_cast<std::size_t>(got));
    }
    zip_fclose(file);
    return content;
}

// The name without its prefix: "w:p" gives "p", and a name without a colon comes back unchanged.
// The result points into `name`. It serves elements outside the WordprocessingML namespace, for
// which the reader's prefix says nothing.
const char* localName(const char* name)
{
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// The main part's name, from the package relationships.
std::string mainPartName(zip_t* archive)
{
    const std::string rels = readPart(archive, "_rels/.rels", maxRelationshipBytes);
    pugi::xml_document document;
    if (!document.load_buffer(rels.data(), rels.size()))
        throw DocxError("the package relationships are not XML");
    for (pugi::xml_node node : document.document_element().children()) {
        if (std::strcmp(localName(node.name()), "Relationship") != 0)
            continue;
        const std::string type = node.attribute("Type").value();
        bool isMain = false;
        for (const char* wanted : officeDocumentTypes)
            isMain = isMain || type == wanted;
        // A missing TargetMode means Internal. External targets lie outside the package and are
        // passed over.
        if (!isMain || std::strcmp(node.attribute("TargetMode").as_string("Internal"), "External") == 0)
            continue;
        // A part name inside the zip, never a path on disk.
        QString target = QUrl::fromPercentEncoding(QByteArray(node.attribute("Target").value()));
        // Targets may be written from the package root, but zip entries carry no leading slash:
        // "/word/document.xml" becomes "word/document.xml".
        while (target.startsWith(u'/'))
            target.remove(0, 1);
        if (target.startsWith(QStringLiteral("./")))
            target.remove(0, 2);
        // Two dots anywhere in the name are refused, not just as a path step. The first matching
        // relationship decides: an unusable name ends the search with an error instead of trying
        // the next.
        if (target.isEmpty() || target.contains(QStringLiteral("..")))
            throw DocxError("the main document part has an unusable name");
        return target.toStdString();
    }
    throw DocxError("the package has no main document part");
}

// Reads the paragraph texts of a document part by its element names, with the
// prefix that the part binds to the WordprocessingML namespace.
class ParagraphReader {
public:
    // Finds the prefix from the root's namespace declarations: xmlns:w="…/main" gives "w:", a
    // default xmlns gives an empty prefix. The root's own name can be checked only afterwards,
    // because is() compares with `prefix_`.
    explicit ParagraphReader(const pugi::xml_node& root)
    {
        for (pugi::xml_attribute attribute : root.attributes()) {
            const std::string name = attribute.name();
            for (const char* uri : wordNamespaces) {
                if (std::strcmp(attribute.value(), uri) != 0)
                    continue;
                if (name == "xmlns")
                    prefix_.clear(), found_ = true;
                else if (name.rfind("xmlns:", 0) == 0)
                    prefix_ = name.substr(6) + ":", found_ = true;
            }
        }
        if (!found_ || !is(root, "document"))
            throw DocxError("the main part is not a Word document");
    }

    // Walks from the body through collectBlocks() to paragraphText() and collectInline(), which
    // gather each paragraph's text. `root` must be the element given to the constructor, whose
    // prefix is used throughout.
    QStringList bodyParagraphs(const pugi::xml_node& root)
    {
        QStringList paragraphs;
        const pugi::xml_node body = root.child((prefix_ + "body").c_str());
        if (!body)
            throw DocxError("the document has no body");
        collectBlocks(body, paragraphs);
        return paragraphs;
    }

private:
    // True when the name is exactly prefix plus `local`. The first comparison also proves that the
    // name is at least as long as the prefix, so the offset in the second stays inside it. With
    // "w:", "w:tab" matches "tab" but not "t".
    bool is(const pugi::xml_node& node, const char* local) const
    {
        const char* name = node.name();
        return std::strncmp(name, prefix_.c_str(), prefix_.size()) == 0 && std::strcmp(name + prefix_.size(), local) == 0;
    }

    // Paragraphs that stand in the body, also inside block-level content controls.
    void collectBlocks(const pugi::xml_node& container, QStringList& paragraphs)
    {
        // Other elements are not entered, which is what keeps table paragraphs out. A content
        // control without sdtContent yields a null node with no children, so it adds nothing.
        for (pugi::xml_node node : container.children()) {
            if (is(node, "p"))
                paragraphs.append(paragraphText(node));
            else if (is(node, "sdt"))
                collectBlocks(node.child((prefix_ + "sdtContent").c_str()), paragraphs);
            else if (is(node, "customXml"))
                collectBlocks(node, paragraphs);
        }
    }

    // The field stack starts empty for each paragraph, so a field left open in one cannot hide the
    // text of the next.
    QString paragraphText(const pugi::xml_node& paragraph)
    {
        QString text;
        fieldStack_.clear();
        collectInline(paragraph, text);
        return text;
    }

    // Looks at every open field, not just the innermost: a nested field already showing its result
    // stays hidden while the outer one is still in its instructions, as with {true, false}.
    bool inFieldInstructions() const
    {
        for (bool instructions : fieldStack_)
            if (instructions)
                return true;
        return false;
    }

    // Elements whose content is never part of what the paragraph shows as text.
    bool isLeftOut(const pugi::xml_node& node) const
    {
        // Properties must be skipped, not merely ignored: pPr can hold tab stops, which are also
        // named "tab" and would be read as tab characters. For ruby, leaving out "rt" drops the
        // reading and keeps the base text.
        static const char* const leftOut[] = {"pPr", "rPr", "sdtPr", "sdtEndPr", "del", "moveFrom", "drawing", "pict",
                                              "object", "instrText", "delText", "delInstrText", "rt", "fldData",
                                              "footnoteReference", "endnoteReference", "commentReference"};
        for (const char* local : leftOut)
            if (is(node, local))
                return true;
        // AlternateContent belongs to the markup compatibility namespace, so it is matched without
        // the Word prefix.
        return std::strcmp(localName(node.name()), "AlternateContent") == 0;
    }

    // Depth-first, so text comes out in document order. Unknown elements are entered rather than
    // dropped, which lets text inside any wrapper through.
    void collectInline(const pugi::xml_node& parent, QString& text)
    {
        for (pugi::xml_node node : parent.children()) {
            if (node.type() != pugi::node_element || isLeftOut(node))
                continue;
            if (is(node, "fldChar")) {
                // "begin" pushes true, "separate" turns it to false so that the result shows, and
                // "end" pops it. A "separate" or "end" without an open field is ignored.
                const std::string type = node.attribute((prefix_ + "fldCharType").c_str()).value();
                if (type == "begin")
                    fieldStack_.push_back(true);
                else if (type == "separate" && !fieldStack_.empty())
                    fieldStack_.back() = false;
                else if (type == "end" && !fieldStack_.empty())
                    fieldStack_.pop_back();
                continue;
            }
            const bool shown = !inFieldInstructions();  // a complex field's instructions are not shown
            if (is(node, "t") || is(node, "tab") || is(node, "ptab") || is(node, "br") || is(node, "cr") ||
                is(node, "noBreakHyphen") || is(node, "sym")) {
                // Only elements that yield text are skipped here. Runs are still entered while
                // hidden, since the fldChar that ends the instructions sits inside one.
                if (!shown)
                    continue;
            }
            if (is(node, "t"))
                text += QString::fromUtf8(node.text().get());
            else if (is(node, "tab") || is(node, "ptab"))
                text += u'\t';
            else if (is(node, "br") || is(node, "cr"))
                text += u'\n';
            else if (is(node, "noBreakHyphen"))
                text += QChar(0x2011);
            else if (is(node, "sym"))
                appendSymbol(node, text);
            else if (!is(node, "softHyphen"))
                collectInline(node, text);  // runs, hyperlinks, fields, content controls, insertions, smart tags
        }
    }

    // The code is hexadecimal: "F0B7" gives U+F0B7. A missing or malformed attribute, zero, a
    // surrogate or a value above FFFF adds nothing, as the result must be one valid UTF-16 unit.
    // The symbol's font is not looked at.
    void appendSymbol(const pugi::xml_node& node, QString& text) const
    {
        bool ok = false;
        const uint code = QString::fromUtf8(node.attribute((prefix_ + "char").c_str()).value()).toUInt(&ok, 16);
        if (ok && code > 0 && code <= 0xFFFF && !QChar::isSurrogate(code))
            text += QChar(static_cast<char16_t>(code));
    }

    // Includes the colon, or is empty for a default namespace.
    std::string prefix_;
    // Needed because an empty `prefix_` can also be a valid binding.
    bool found_ = false;
    std::vector<bool> fieldStack_;  // per open complex field: still in its instructions
};

}  // namespace

// The relationships name the main part, which is then unpacked within its own limit and parsed.
// The archive is closed on every way out, exceptions included.
QStringList readBodyParagraphs(const QByteArray& package)
{
    Archive archive = openArchive(package);
    const std::string mainPart = readPart(archive.get(), mainPartName(archive.get()), maxMainPartBytes);
    pugi::xml_document document;
    // Whitespace-only text is kept where it is an element's only content (a w:t of spaces).
    const auto parsed = document.load_buffer(mainPart.data(), mainPart.size(), pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!parsed)
        throw DocxError(std::string("the main part is not XML: ") + parsed.description());
    const pugi::xml_node root = document.document_element();
    ParagraphReader reader(root);
    return reader.bodyParagraphs(root);
}

}  // namespace zelm::kinds::docx
