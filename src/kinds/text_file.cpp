#include "text_file.h"

#include "qt_cipher.h"
#include "text/encoding.h"

#include <QFile>
#include <algorithm>

namespace zelm::kinds {
namespace {

using cipher::characterLimit;

// No encoding tried takes more than three bytes per counted character (CR LF
// is two bytes for one), so a larger file cannot pass the length check.
constexpr qint64 maxSourceBytes = 3 * characterLimit + 3;
// An encrypted text of the largest size is 3 + 89,000 bytes; this leaves room
// for files written elsewhere without reading arbitrary files whole.
constexpr qint64 maxAnBytes = 64 * 1024 * 1024;

// The source encodings, in the order they are tried.
constexpr text::Encoding textSourceEncodings[] = {text::Encoding::Utf8, text::Encoding::Cp932, text::Encoding::ShiftJis};

// A source's bytes and its text with line ends normalised, or the outcome
// that ends the file (too many characters, unreadable).
struct SourceText {
    QByteArray bytes;
    QString text;
    EncryptOutcome refusal = EncryptOutcome::Written;  // Written: the text is usable
};

// For a file too large to hold the limit: does any encoding decode it whole?
// Streams it, so that memory stays bounded whatever its size.
bool decodesInSomeEncoding(const QString& path)
{
    for (text::Encoding encoding : textSourceEncodings) {
        QFile file(path);
        if (!openRegularFile(file))
            return false;
        auto decoder = text::makeStrictDecoder(encoding);
        bool valid = true;
        QByteArray buffer(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 got = file.read(buffer.data(), buffer.size());
            if (got < 0)
                return false;
            if (got == 0)
                break;
            if (!decoder->feed(QByteArrayView(buffer.constData(), got), nullptr)) {
                valid = false;
                break;
            }
        }
        if (valid && decoder->finish())
            return true;
    }
    return false;
}

SourceText readSourceText(const QString& path)
{
    bool tooLarge = false;
    const auto bytes = readWholeFile(path, maxSourceBytes, &tooLarge);
    if (!bytes) {
        if (tooLarge && decodesInSomeEncoding(path))
            return {{}, {}, EncryptOutcome::TooManyCharacters};
        return {{}, {}, EncryptOutcome::Unreadable};
    }
    for (text::Encoding encoding : textSourceEncodings) {
        if (auto decoded = text::decodeStrict(*bytes, encoding)) {
            QString text = text::normalizeLineEnds(*decoded);
            if (text.isEmpty() || static_cast<std::size_t>(text.size()) > characterLimit)
                return {{}, {}, EncryptOutcome::TooManyCharacters};
            return {*bytes, std::move(text), EncryptOutcome::Written};
        }
    }
    return {{}, {}, EncryptOutcome::Unreadable};
}

}  // namespace

Encrypted TextFileKind::encrypt(const QString& sourcePath, const QString& outputPath, HandlerContext& context) const
{
    SourceText source = readSourceText(sourcePath);
    if (source.refusal != EncryptOutcome::Written)
        return {source.refusal, {}};
    const QByteArray digits = *encryptChecked(source.text, context, nullptr);
    context.writer.writeNew(outputPath, QByteArray(text::utf8Bom) + digits);
    return {EncryptOutcome::Written, std::move(source.bytes)};
}

Decrypted TextFileKind::decrypt(const QString& anPath, const QString& outputPath, HandlerContext& context) const
{
    QFile file(anPath);
    if (!openRegularFile(file))
        return {DecryptOutcome::ReadFailure, QStringLiteral("cannot open it: ") + file.errorString()};
    if (file.size() > maxAnBytes)
        throw std::runtime_error("too large for an encrypted text file: " + anPath.toStdString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return {DecryptOutcome::ReadFailure, QStringLiteral("cannot read it: ") + file.errorString()};
    const QByteArrayView content = text::startsWithUtf8Bom(bytes) ? QByteArrayView(bytes).sliced(3) : QByteArrayView(bytes);
    QString plain;
    if (std::all_of(content.begin(), content.end(), [](char c) { return c > 0 && c != '\r'; })) {
        // ASCII without CR: valid UTF-8 that needs no line-end normalising.
        plain = decryptUnit(content, context.cipher);
    } else {
        const auto decoded = text::decodeStrict(content, text::Encoding::Utf8);
        if (!decoded)
            throw std::runtime_error("not UTF-8: " + anPath.toStdString());
        plain = decryptUnit(text::normalizeLineEnds(*decoded), context.cipher);
    }
    context.writer.writeNew(outputPath, text::encode(text::withLineEnds(plain, context.lineEnd), text::Encoding::Utf8));
    return {};
}

}  // namespace zelm::kinds
