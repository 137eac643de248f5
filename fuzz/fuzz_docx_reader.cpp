// Any bytes as a .docx package: read or refused, never a crash, with the
// look at what the body does not carry (headers and the like) as the
// encryption takes it; what is read must build into a document that reads
// back the same.
#include "kinds/word/docx_package.h"

#include <cstdlib>

using namespace zelm::kinds;

namespace {

// The paragraphs' texts of a document read whole; none of one too long to read.
QStringList textsOf(const std::optional<word::ParagraphTexts>& paragraphs)
{
    QStringList texts;
    for (qsizetype i = 0; paragraphs && i < paragraphs->size(); ++i)
        texts.append(paragraphs->at(i).toString());
    return texts;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList paragraphs;
    try {
        bool textLeftOut = false;
        paragraphs = textsOf(word::readBodyParagraphs(
            QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), {}, &textLeftOut));
    } catch (const word::DocxError&) {
        return 0;
    }
    try {
        const auto built = word::buildDocument(word::ParagraphTexts(paragraphs));
        if (textsOf(word::readBodyParagraphs(built)) != paragraphs) {
            // U+000D reads back as a line break; anything else must match exactly.
            QStringList normalised = paragraphs;
            for (QString& p : normalised)
                p.replace(u'\r', u'\n');
            if (textsOf(word::readBodyParagraphs(built)) != normalised)
                std::abort();
        }
    } catch (const word::DocxError&) {
        // A character XML cannot hold: refused, as it must be.
    }
    return 0;
}
