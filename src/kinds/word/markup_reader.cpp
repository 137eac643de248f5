#include "markup_reader.h"

#include "docx_package.h"

#include <QCoreApplication>

namespace zelm::kinds::word {
namespace {

const char* const wordNamespaces[] = {
    "http://schemas.openxmlformats.org/wordprocessingml/2006/main",  // transitional
    "http://purl.oclc.org/ooxml/wordprocessingml/main",              // strict
};
const char* const mathNamespaces[] = {
    "http://schemas.openxmlformats.org/officeDocument/2006/math",
    "http://purl.oclc.org/ooxml/officeDocument/math",
};
const char* const compatibilityNamespace = "http://schemas.openxmlformats.org/markup-compatibility/2006";
const char* const chartNamespaces[] = {
    "http://schemas.openxmlformats.org/drawingml/2006/chart",
    "http://purl.oclc.org/ooxml/drawingml/chart",
    "http://schemas.microsoft.com/office/drawing/2014/chartex",
};
const char* const diagramNamespaces[] = {
    "http://schemas.openxmlformats.org/drawingml/2006/diagram",
    "http://purl.oclc.org/ooxml/drawingml/diagram",
};

template <std::size_t N>
bool isOneOf(QStringView uri, const char* const (&namespaces)[N])
{
    for (const char* wanted : namespaces)
        if (uri == QLatin1String(wanted))
            return true;
    return false;
}

}  // namespace

bool isWordNamespace(QStringView uri)
{
    return isOneOf(uri, wordNamespaces);
}

files::FailureCause causeOfXmlError(const QXmlStreamReader& xml)
{
    // The XML reader tells these faults by their messages alone, in the
    // language of the translation installed: they are asked for the same way.
    const QString message = xml.errorString();
    const QString badBytes = QCoreApplication::translate("QXmlStream", "Encountered incorrectly encoded content.");
    const QStringList unsupported =
        QCoreApplication::translate("QXmlStream", "Encoding %1 is unsupported").split(QStringLiteral("%1"));
    const bool encoding = message == badBytes || (unsupported.size() == 2 && message.startsWith(unsupported[0]) &&
                                                  message.endsWith(unsupported[1]));
    return encoding ? files::FailureCause::Other : files::FailureCause::DocumentDamaged;
}

MarkupReader::MarkupReader(PartStream& part, files::StopCheck stop, std::string label)
    : part_(part), stop_(stop), label_(std::move(label))
{}

bool MarkupReader::isWord(const char* local) const
{
    return xml_.name() == QLatin1String(local) && isWordNamespace(xml_.namespaceUri());
}

bool MarkupReader::isMath(const char* local) const
{
    return xml_.name() == QLatin1String(local) && isOneOf(xml_.namespaceUri(), mathNamespaces);
}

bool MarkupReader::isObjectWithTextElsewhere() const
{
    return (xml_.name() == u"chart" && isOneOf(xml_.namespaceUri(), chartNamespaces)) ||
           (xml_.name() == u"relIds" && isOneOf(xml_.namespaceUri(), diagramNamespaces));
}

// Tokens as the XML reader gives them, unpacking more of the part as it
// needs it, with the depth and the namespaces in force kept.
QXmlStreamReader::TokenType MarkupReader::rawNext()
{
    for (;;) {
        if (++tokens_ % 4096 == 0)
            stop_();
        const auto token = xml_.readNext();
        if (token == QXmlStreamReader::StartElement) {
            ++depth_;
            // Asking every element for its declarations would cost an
            // allocation each; see bindings_.
            if (depth_ == 1 || xml_.namespaceUri() == QLatin1String(compatibilityNamespace))
                for (const QXmlStreamNamespaceDeclaration& declared : xml_.namespaceDeclarations())
                    bindings_.push_back({depth_, declared.prefix().toString(), declared.namespaceUri().toString()});
            return token;
        }
        if (token == QXmlStreamReader::EndElement) {
            while (!bindings_.empty() && bindings_.back().depth == depth_)
                bindings_.pop_back();
            endedDepth_ = depth_--;
            return token;
        }
        if (token == QXmlStreamReader::DTD)
            throw DocxError(label_ + "に文書型宣言があります", files::FailureCause::DocumentTypeDeclaration);
        if (token == QXmlStreamReader::EntityReference)
            throw DocxError(label_ + "に宣言されていない実体参照があります",
                            files::FailureCause::DocumentTypeDeclaration);
        if (token != QXmlStreamReader::Invalid)
            return token;
        if (xml_.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            stop_();
            if (const QByteArray piece = part_.next(); !piece.isEmpty()) {
                xml_.addData(piece);
                continue;
            }
        }
        throw DocxError(label_ + "が XML ではありません: " + xml_.errorString().toStdString(), causeOfXmlError(xml_));
    }
}

// Whether every prefix that a choice requires is bound to a namespace this
// reader understands. None at all is no choice that can be understood.
bool MarkupReader::understands(QStringView required) const
{
    const QList<QStringView> prefixes = required.split(u' ', Qt::SkipEmptyParts);
    if (prefixes.isEmpty())
        return false;
    for (const QStringView prefix : prefixes) {
        auto binding = bindings_.rbegin();
        while (binding != bindings_.rend() && binding->prefix != prefix)
            ++binding;
        if (binding == bindings_.rend() ||
            !(isOneOf(binding->uri, wordNamespaces) || isOneOf(binding->uri, mathNamespaces)))
            return false;
    }
    return true;
}

// Past the end of a branch not taken (its start tag was just read): whether
// it held text, in Word's or math's text elements. A chart or a diagram in
// it is text that no branch carries.
bool MarkupReader::skipBranch()
{
    bool heldText = false;
    int inText = 0;  // depth of text elements
    for (const long branch = depth_;;) {
        const auto token = rawNext();
        if (token == QXmlStreamReader::StartElement) {
            inText += isWord("t") || isMath("t") ? 1 : 0;
            passedOverText_ = passedOverText_ || isObjectWithTextElsewhere();
        } else if (token == QXmlStreamReader::EndElement) {
            if (endedDepth_ == branch)
                return heldText;
            inText -= inText > 0 && (isWord("t") || isMath("t")) ? 1 : 0;
        } else if (token == QXmlStreamReader::Characters && inText > 0 && !xml_.text().trimmed().isEmpty()) {
            heldText = true;
        }
    }
}

QXmlStreamReader::TokenType MarkupReader::next()
{
    const auto isCompatibility = [&](QStringView local) {
        return xml_.name() == local && xml_.namespaceUri() == QLatin1String(compatibilityNamespace);
    };
    for (;;) {
        const auto token = rawNext();
        if (token == QXmlStreamReader::StartElement) {
            if (!alternatives_.empty() && depth_ == alternatives_.back().depth + 1) {
                // A branch of the innermost AlternateContent.
                Alternative& open = alternatives_.back();
                const bool take =
                    !open.taken && ((isCompatibility(u"Choice") &&
                                     understands(xml_.attributes().value(QLatin1StringView("Requires")))) ||
                                    isCompatibility(u"Fallback"));
                if (take)
                    open.taken = true;
                else
                    open.heldText = skipBranch() || open.heldText;
                continue;
            }
            if (isCompatibility(u"AlternateContent")) {
                alternatives_.push_back({depth_});
                continue;
            }
            return token;
        }
        if (token == QXmlStreamReader::EndElement && !alternatives_.empty()) {
            const Alternative& open = alternatives_.back();
            if (endedDepth_ == open.depth + 1)
                continue;  // the end of the branch taken
            if (endedDepth_ == open.depth) {
                passedOverText_ = passedOverText_ || (!open.taken && open.heldText);
                alternatives_.pop_back();
                continue;
            }
        }
        return token;
    }
}

}  // namespace zelm::kinds::word
