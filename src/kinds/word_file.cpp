#include "word_file.h"

#include "qt_cipher.h"
#include "word/docx_package.h"

namespace zelm::kinds {
namespace {

// A package file larger than this is not read (its pictures would be dropped anyway).
constexpr qint64 maxPackageBytes = 512 * 1024 * 1024;

// A document as read, or why it cannot be read as one.
struct Document {
    QByteArray package;
    word::ParagraphTexts paragraphs;
    QString unreadable;  // empty when it was read
    files::FailureCause cause = files::FailureCause::Other;
};

// Word's own binary files (an old .doc, and a .docx that its owner encrypted
// with a password) are compound files, with this signature.
const QByteArray compoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
// The stream of a password-encrypted package, named in UTF-16 in the directory.
const QByteArray encryptedPackageName = QByteArray("E\0n\0c\0r\0y\0p\0t\0e\0d\0P\0a\0c\0k\0a\0g\0e\0", 32);

files::FailureCause causeOfCompoundFile(const QByteArray& bytes)
{
    return bytes.contains(encryptedPackageName) ? files::FailureCause::PasswordProtected
                                                : files::FailureCause::NotAWordDocument;
}

Document readDocument(const QString& path, const files::SourceReading& reading, qint64 maxCharacters)
{
    files::SourceBytes source = files::readSource(path, maxPackageBytes, reading);
    if (!source.bytes)
        return {{}, {}, QStringLiteral("読み込めません: ") + source.why, causeOf(source.problem)};
    QByteArray& package = *source.bytes;
    if (package.startsWith(compoundFileSignature)) {
        const files::FailureCause cause = causeOfCompoundFile(package);
        return {{},
                {},
                cause == files::FailureCause::PasswordProtected
                    ? QStringLiteral("パスワードで保護された Word 文書です")
                    : QStringLiteral("Word 97-2003 形式(.doc)のファイルで、.docx ではありません"),
                cause};
    }
    try {
        auto paragraphs = word::readBodyParagraphs(package, {maxCharacters, reading.stop});
        return {std::move(package), std::move(paragraphs), QString(), files::FailureCause::Other};
    } catch (const word::NotWordPackage& error) {
        return {{},
                {},
                QStringLiteral("Word 文書ではありません: ") + QString::fromStdString(error.what()),
                files::FailureCause::NotAWordDocument};
    } catch (const word::TextTooLong&) {
        throw;
    } catch (const word::PartTooLarge& error) {
        return {{}, {}, QString::fromStdString(error.what()), files::FailureCause::TooLarge};
    } catch (const word::DocxError& error) {
        return {{}, {}, QString::fromStdString(error.what()), files::FailureCause::Other};
    }
}

// The most digits an encrypted document of the largest text holds: one block
// of 200 for each paragraph of one character.
constexpr qint64 maxEncryptedDigits = static_cast<qint64>(cipher::characterLimit) * 200;

}  // namespace

Encrypted WordFileKind::encryptFile(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    Document source;
    try {
        // Reading stops as soon as the document is certainly over the budget.
        source = readDocument(sourcePath, context.reading(), static_cast<qint64>(cipher::characterLimit));
    } catch (const word::TextTooLong&) {
        return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    }
    if (!source.unreadable.isEmpty())
        return Encrypted::refused(EncryptOutcome::Unreadable, {source.cause, source.unreadable});
    word::ParagraphTexts encrypted;
    cipher::CharBudget budget;
    for (qsizetype i = 0; i < source.paragraphs.size(); ++i) {
        const QStringView text = source.paragraphs.at(i);
        if (text.isEmpty()) {
            encrypted.append(text);  // an empty paragraph stays empty and counts nothing
            continue;
        }
        // A text that no document could hold would give an an file whose
        // decryption can never be saved.
        if (!word::canHold(text))
            return Encrypted::refused(
                EncryptOutcome::Unreadable,
                {files::FailureCause::Other, QStringLiteral("XML に書けない文字を含む段落があります")});
        const auto digits = encryptChecked(text, context, &budget);
        if (!digits)
            return Encrypted::refused(EncryptOutcome::TooManyCharacters);
        encrypted.append(QString::fromLatin1(*digits));
    }
    context.outputs.writeNew(outputPath, word::buildDocument(encrypted));
    return Encrypted::written(std::move(source.package));
}

Decrypted WordFileKind::decryptFile(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    Document source;
    try {
        source = readDocument(anPath, context.reading(), maxEncryptedDigits);
    } catch (const word::TextTooLong& error) {
        throw std::runtime_error(std::string("暗号化された文書としては数字が多すぎます: ") + error.what());
    }
    if (!source.unreadable.isEmpty())
        return Decrypted::unreadable(source.cause, source.unreadable);
    word::ParagraphTexts decrypted;
    for (qsizetype i = 0; i < source.paragraphs.size(); ++i) {
        const QStringView text = source.paragraphs.at(i);
        context.stop();
        decrypted.append(text.isEmpty() ? QString() : decryptUnit(text, context.cipher));
    }
    context.outputs.writeNew(outputPath, word::buildDocument(decrypted));
    return {};
}

}  // namespace zelm::kinds
