#include "word_file.h"

#include "docx_package.h"
#include "qt_cipher.h"

namespace zelm::kinds {
namespace {

// A package file larger than this is not read (its pictures would be dropped anyway).
constexpr qint64 maxPackageBytes = 512 * 1024 * 1024;

struct Document {
    QByteArray package;
    docx::ParagraphTexts paragraphs;
};

std::optional<Document> readDocument(const QString& path)
{
    auto package = readWholeFile(path, maxPackageBytes);
    if (!package)
        return std::nullopt;
    try {
        auto paragraphs = docx::readBodyParagraphs(*package);
        return Document{std::move(*package), std::move(paragraphs)};
    } catch (const docx::DocxError&) {
        return std::nullopt;
    }
}

}  // namespace

Encrypted WordFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    auto source = readDocument(sourcePath);
    if (!source)
        return {EncryptOutcome::Unreadable};
    docx::ParagraphTexts encrypted;
    cipher::CharBudget aacnt;
    for (qsizetype i = 0; i < source->paragraphs.size(); ++i) {
        const QStringView text = source->paragraphs.at(i);
        if (text.isEmpty()) {
            encrypted.append(text);  // an empty paragraph stays empty and counts nothing
            continue;
        }
        // A text that no document could hold would give an an file whose
        // decryption can never be saved.
        if (!docx::canHold(text))
            return {EncryptOutcome::Unreadable};
        const auto digits = encryptChecked(text, context.cipher, &aacnt);
        if (!digits)
            return {EncryptOutcome::TooManyCharacters};
        encrypted.append(QString::fromLatin1(*digits));
    }
    context.writer.writeNew(outputPath, docx::buildDocument(encrypted));
    return {EncryptOutcome::Written, std::move(source->package)};
}

void WordFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    const auto source = readDocument(anPath);
    if (!source)
        throw ReadFailure("cannot read " + anPath.toStdString() + " as a Word document");
    docx::ParagraphTexts decrypted;
    for (qsizetype i = 0; i < source->paragraphs.size(); ++i) {
        const QStringView text = source->paragraphs.at(i);
        decrypted.append(text.isEmpty() ? QString() : decryptUnit(text, context.cipher));
    }
    context.writer.writeNew(outputPath, docx::buildDocument(decrypted));
}

}  // namespace zelm::kinds
