#include "text_file.h"

#include "conversion_error.h"
#include "qt_cipher.h"
#include "text/encoding.h"

#include <QDir>

#include <algorithm>
#include <optional>

namespace zelm::kinds {
namespace {

using cipher::characterLimit;

// No encoding read takes more than eight bytes per counted character (CR LF
// in UTF-32), and a byte-order mark at most four, so a larger file cannot
// pass the length check.
constexpr qint64 maxSourceBytes = 8 * characterLimit + 4;
// How much of a larger file is read to tell 文字数オーバー from an unreadable
// file: enough for more than the limit in any encoding.
constexpr qint64 tooLargePrefixBytes = 64 * 1024;
static_assert(tooLargePrefixBytes > maxSourceBytes);
// An encrypted text of the largest size is 3 + 89,000 bytes (twice that with
// characters above U+FFFF); this leaves room for files written elsewhere
// without reading arbitrary files whole.
constexpr qint64 maxAnBytes = 64 * 1024 * 1024;

// The source encodings, in the order they are tried when the file starts
// with no UTF-16 or UTF-32 byte-order mark and holds no NUL.
constexpr text::Encoding textSourceEncodings[] = {text::Encoding::Utf8, text::Encoding::Cp932,
                                                  text::Encoding::ShiftJis};

// A source's bytes and its text with line ends normalised, or how the file
// ends without it (too many characters, unreadable).
struct SourceText {
    QByteArray bytes;
    QString text;
    std::optional<Encrypted> refusal;  // set when the text is not usable
};

SourceText refused(Encrypted refusal)
{
    return {{}, {}, std::move(refusal)};
}

// For a file too large to pass: does its start read as more than the limit
// in an encoding tried? Then it is too long whatever follows; otherwise it
// is unreadable. Only the start was read, however large the file.
Encrypted refusalOfLargeFile(const std::optional<QByteArray>& prefix)
{
    if (!prefix)
        return Encrypted::refused(EncryptOutcome::Unreadable);
    const auto encodings = text::encodingsToTry(*prefix, textSourceEncodings);
    if (encodings.empty())
        return Encrypted::notText();
    for (text::Encoding encoding : encodings) {
        QString decoded;
        // The prefix may end inside a character: feed without finishing.
        if (text::makeStrictDecoder(encoding)->feed(*prefix, &decoded) &&
            cipher::codePoints(utf16(text::normalizeLineEnds(decoded))) > characterLimit)
            return Encrypted::refused(EncryptOutcome::TooManyCharacters);
    }
    return Encrypted::refused(EncryptOutcome::Unreadable);
}

SourceText sourceText(files::SourceBytes source)
{
    if (source.tooLarge())
        return refused(refusalOfLargeFile(source.prefix));
    if (!source.bytes)
        return refused(Encrypted::unreadable(source));
    if (source.bytes->isEmpty())
        return refused(Encrypted::refused(EncryptOutcome::TooManyCharacters,
                                          {files::FailureCause::Empty, QStringLiteral("空のファイルです")}));
    const auto encodings = text::encodingsToTry(*source.bytes, textSourceEncodings);
    if (encodings.empty())
        return refused(Encrypted::notText());
    for (text::Encoding encoding : encodings) {
        if (auto decoded = text::decodeStrict(*source.bytes, encoding)) {
            QString text = text::normalizeLineEnds(*decoded);
            const std::size_t characters = cipher::codePoints(utf16(text));
            if (characters == 0 || characters > characterLimit)
                return refused(Encrypted::refused(EncryptOutcome::TooManyCharacters));
            return {std::move(*source.bytes), std::move(text), std::nullopt};
        }
    }
    return refused(Encrypted::refused(EncryptOutcome::Unreadable));
}

}  // namespace

ReadLimits TextFileKind::sourceLimits() const
{
    return {.maxBytes = maxSourceBytes, .prefixBytes = tooLargePrefixBytes};
}

ReadLimits TextFileKind::anLimits() const
{
    return {.maxBytes = maxAnBytes};
}

Encrypted TextFileKind::encryptBytes(files::SourceBytes bytes, Conversion& conversion) const
{
    SourceText source = sourceText(std::move(bytes));
    if (source.refusal)
        return std::move(*source.refusal);
    // Within the limit, as counted: no budget can refuse it.
    const QByteArray digits = *encryptChecked(source.text, conversion, Budget::AlreadyCounted);
    return Encrypted::written(std::move(source.bytes), QByteArray(text::utf8Bom) + digits);
}

Decrypted TextFileKind::decryptBytes(files::SourceBytes an, Conversion& conversion) const
{
    // Too large fails this file alone; the run goes on (Decrypted::unreadable).
    if (!an.bytes)
        return Decrypted::unreadable(an);
    const QByteArray& bytes = *an.bytes;
    const QByteArrayView content =
        text::startsWithUtf8Bom(bytes) ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    QString plain;
    if (std::all_of(content.begin(), content.end(), [](char c) { return c > 0 && c != '\r'; })) {
        // ASCII without CR: valid UTF-8 that needs no line-end normalising.
        plain = decryptUnit(content, conversion.cipher.get());
    } else {
        const auto decoded = text::decodeStrict(content, text::Encoding::Utf8);
        if (!decoded)
            throw ConversionError("UTF-8 ではありません: " +
                                  QDir::toNativeSeparators(conversion.sourceName).toStdString());
        plain = decryptUnit(text::normalizeLineEnds(*decoded), conversion.cipher.get());
    }
    return Decrypted::written(text::encode(text::withLineEnds(plain, conversion.lineEnd), text::Encoding::Utf8));
}

}  // namespace zelm::kinds
