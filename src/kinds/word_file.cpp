#include "word_file.h"

#include "docx_package.h"

namespace zelm::kinds {
namespace {

// A package file larger than this is not read (its pictures would be dropped anyway).
constexpr qint64 maxPackageBytes = 512 * 1024 * 1024;

std::optional<QStringList> paragraphsOf(const QString& path)
{
    const auto package = readWholeFile(path, maxPackageBytes);
    if (!package)
        return std::nullopt;
    try {
        return docx::readBodyParagraphs(*package);
    } catch (const docx::DocxError&) {
        return std::nullopt;
    }
}

QByteArray packageOf(const QStringList& paragraphs)
{
    try {
        return docx::buildDocument(paragraphs);
    } catch (const docx::DocxError& error) {
        // Not a read failure: the text cannot be written into a document.
        throw std::runtime_error(error.what());
    }
}

}  // namespace

EncryptOutcome WordFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    auto paragraphs = paragraphsOf(sourcePath);
    if (!paragraphs)
        return EncryptOutcome::Unreadable;
    cipher::CharBudget aacnt;
    for (QString& text : *paragraphs) {
        if (text.isEmpty())
            continue;  // an empty paragraph stays empty and counts nothing
        const auto digits = encryptChecked(text, context.cipher, &aacnt);
        if (!digits)
            return EncryptOutcome::TooManyCharacters;
        text = QString::fromLatin1(*digits);
    }
    context.writer.writeNew(outputPath, packageOf(*paragraphs));
    return EncryptOutcome::Written;
}

void WordFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    auto paragraphs = paragraphsOf(anPath);
    if (!paragraphs)
        throw ReadFailure("cannot read " + anPath.toStdString() + " as a Word document");
    for (QString& text : *paragraphs) {
        if (!text.isEmpty())
            text = cipher::dec::loop(text, context.cipher);
    }
    context.writer.writeNew(outputPath, packageOf(*paragraphs));
}

}  // namespace zelm::kinds
