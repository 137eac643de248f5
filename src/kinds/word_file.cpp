#include "word_file.h"

#include "qt_cipher.h"
#include "word/docx_package.h"

namespace zelm::kinds {
namespace {

// A package file larger than this is not read (its pictures would be dropped anyway).
constexpr qint64 maxPackageBytes = 512 * 1024 * 1024;

// A document as read: its package, and its paragraphs unless it holds more
// characters than the reading took (nothing then).
struct Document {
    QByteArray package;
    std::optional<word::ParagraphTexts> paragraphs;
    bool textLeftOut = false;  // text in tables, text boxes, headers, footers, notes or comments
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

// A document read; with `lookBesideTheBody`, also whether it holds text that
// its body paragraphs do not carry (the encryption tells the user; the
// decryption has no use for it, and does not look).
files::Result<Document> readDocument(files::SourceBytes source, const files::StopCheck& stop, qint64 maxCharacters,
                                     bool lookBesideTheBody)
{
    if (!source.bytes)
        return files::Failure{source.problem.value_or(files::FailureCause::Other),
                              QStringLiteral("読み込めません: ") + source.why};
    QByteArray& package = *source.bytes;
    if (package.startsWith(compoundFileSignature)) {
        const files::FailureCause cause = causeOfCompoundFile(package);
        return files::Failure{cause, cause == files::FailureCause::PasswordProtected
                                         ? QStringLiteral("パスワードで保護された Word 文書です")
                                         : QStringLiteral("Word 97-2003 形式(.doc)のファイルで、.docx ではありません")};
    }
    try {
        bool textLeftOut = false;
        auto paragraphs =
            word::readBodyParagraphs(package, {maxCharacters, stop}, lookBesideTheBody ? &textLeftOut : nullptr);
        return Document{std::move(package), std::move(paragraphs), textLeftOut};
    } catch (const word::DocxError& error) {
        const QString why = QString::fromStdString(error.what());
        return files::Failure{error.cause(), error.cause() == files::FailureCause::NotAWordDocument
                                                 ? QStringLiteral("Word 文書ではありません: ") + why
                                                 : why};
    }
}

// The most digits an encrypted document of the largest text holds: one block
// of 200 for each paragraph of one character.
constexpr qint64 maxEncryptedDigits = static_cast<qint64>(cipher::characterLimit) * 200;

}  // namespace

ReadLimits WordFileKind::sourceLimits() const
{
    return {.maxBytes = maxPackageBytes};
}

ReadLimits WordFileKind::anLimits() const
{
    return {.maxBytes = maxPackageBytes};
}

Encrypted WordFileKind::encryptBytes(files::SourceBytes package, Conversion& conversion) const
{
    // Reading stops as soon as the document is certainly over the budget.
    const auto source =
        readDocument(std::move(package), conversion.stop, static_cast<qint64>(cipher::characterLimit), true);
    if (!source)
        return Encrypted::refused(EncryptOutcome::Unreadable, source.failure());
    if (!source->paragraphs)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    const word::ParagraphTexts& paragraphs = *source->paragraphs;
    word::ParagraphTexts encrypted;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QStringView text = paragraphs.at(i);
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
        const auto digits = encryptChecked(text, conversion);
        if (!digits)
            return Encrypted::refused(EncryptOutcome::TooManyCharacters);
        encrypted.append(QString::fromLatin1(*digits));
    }
    // The decryption reads an an document only within the part limit: one
    // it could not read is never written.
    if (const qint64 bytes = word::mainPartBytes(encrypted); bytes > word::maxMainPartBytes)
        return Encrypted::refused(EncryptOutcome::TooManyCharacters,
                                  {files::FailureCause::OutputTooLarge,
                                   QStringLiteral("暗号化した文書の本文パートが %1 バイトになります(%2 バイトまで)")
                                       .arg(bytes)
                                       .arg(word::maxMainPartBytes)});
    Encrypted written = Encrypted::written(source->package, word::buildDocument(encrypted));
    written.textLeftOut = source->textLeftOut;
    return written;
}

Decrypted WordFileKind::decryptBytes(files::SourceBytes an, Conversion& conversion) const
{
    const auto source = readDocument(std::move(an), conversion.stop, maxEncryptedDigits, false);
    if (!source)
        return Decrypted::unreadable(source.failure().cause, source.failure().detail);
    if (!source->paragraphs)
        throw ConversionError("暗号化された文書としては数字が多すぎます: 文書の文字数が " +
                              std::to_string(maxEncryptedDigits) + " を超えています");
    const word::ParagraphTexts& paragraphs = *source->paragraphs;
    word::ParagraphTexts decrypted;
    for (qsizetype i = 0; i < paragraphs.size(); ++i) {
        const QStringView text = paragraphs.at(i);
        conversion.stop();
        decrypted.append(text.isEmpty() ? QString() : decryptUnit(text, conversion.cipher.get()));
    }
    return Decrypted::written(word::buildDocument(decrypted));
}

}  // namespace zelm::kinds
