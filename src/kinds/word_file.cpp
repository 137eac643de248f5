#include "word_file.h"

#include "docx_package.h"
#include "qt_cipher.h"

namespace zelm::kinds {
namespace {

// A package file larger than this is not read (its pictures would be dropped anyway).
constexpr qint64 maxPackageBytes = 512 * 1024 * 1024;

// A document as read, or why it cannot be read as one.
struct Document {
    QByteArray package;
    docx::ParagraphTexts paragraphs;
    QString unreadable;  // empty when it was read
};

Document readDocument(const QString& path)
{
    auto package = readWholeFile(path, maxPackageBytes);
    if (!package)
        return {{}, {}, QStringLiteral("cannot read it")};
    try {
        auto paragraphs = docx::readBodyParagraphs(*package);
        return {std::move(*package), std::move(paragraphs), QString()};
    } catch (const docx::DocxError& error) {
        return {{}, {}, QString::fromStdString(error.what())};
    }
}

}  // namespace

Encrypted WordFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    Document source = readDocument(sourcePath);
    if (!source.unreadable.isEmpty())
        return {EncryptOutcome::Unreadable, {}};
    docx::ParagraphTexts encrypted;
    cipher::CharBudget aacnt;
    for (qsizetype i = 0; i < source.paragraphs.size(); ++i) {
        const QStringView text = source.paragraphs.at(i);
        if (text.isEmpty()) {
            encrypted.append(text);  // an empty paragraph stays empty and counts nothing
            continue;
        }
        // A text that no document could hold would give an an file whose
        // decryption can never be saved.
        if (!docx::canHold(text))
            return {EncryptOutcome::Unreadable, {}};
        const auto digits = encryptChecked(text, context, &aacnt);
        if (!digits)
            return {EncryptOutcome::TooManyCharacters, {}};
        encrypted.append(QString::fromLatin1(*digits));
    }
    context.writer.writeNew(outputPath, docx::buildDocument(encrypted));
    return {EncryptOutcome::Written, std::move(source.package)};
}

Decrypted WordFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    const Document source = readDocument(anPath);
    if (!source.unreadable.isEmpty())
        return {DecryptOutcome::ReadFailure, source.unreadable};
    docx::ParagraphTexts decrypted;
    for (qsizetype i = 0; i < source.paragraphs.size(); ++i) {
        const QStringView text = source.paragraphs.at(i);
        decrypted.append(text.isEmpty() ? QString() : decryptUnit(text, context.cipher));
    }
    context.writer.writeNew(outputPath, docx::buildDocument(decrypted));
    return {};
}

}  // namespace zelm::kinds
