// Any bytes as a .docx package: read or refused, never a crash; what is read
// must build into a document that reads back the same.
#include "kinds/word/docx_package.h"

#include <cstdlib>

using namespace zelm::kinds;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    QStringList paragraphs;
    try {
        paragraphs =
            word::readBodyParagraphs(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)))
                .toList();
    } catch (const word::DocxError&) {
        return 0;
    }
    try {
        const auto built = word::buildDocument(word::ParagraphTexts(paragraphs));
        if (word::readBodyParagraphs(built).toList() != paragraphs) {
            // U+000D reads back as a line break; anything else must match exactly.
            QStringList normalised = paragraphs;
            for (QString& p : normalised)
                p.replace(u'\r', u'\n');
            if (word::readBodyParagraphs(built).toList() != normalised)
                std::abort();
        }
    } catch (const word::DocxError&) {
        // A character XML cannot hold: refused, as it must be.
    }
    return 0;
}
