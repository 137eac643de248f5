#include "unit_codec.h"

#include "block_codec.h"
#include "cipher_error.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace zelm::cipher {

namespace enc {

QByteArray encryptUnit(QStringView unit, Cipher& cipher)
{
    if (unit.isEmpty())
        throw std::invalid_argument("an empty unit cannot be encrypted");
    const std::u16string_view chars(reinterpret_cast<const char16_t*>(unit.utf16()), static_cast<std::size_t>(unit.size()));
    const std::size_t pieces = (chars.size() + maxPieceLength - 1) / maxPieceLength;
    const std::size_t length = pieces * blockDigits;
    std::string joined(length, '0');  // S: the blocks in the order of the pieces
    for (std::size_t i = 0; i < pieces; ++i)
        main(chars.substr(i * maxPieceLength, maxPieceLength), cipher.layouts(), joined.data() + i * blockDigits);

    // Rotating right by vw and then reversing gives the first L - vw digits
    // reversed followed by the last vw digits reversed.
    const std::size_t vw = static_cast<std::size_t>(cipher.rtnum()) % length;
    QByteArray result(static_cast<qsizetype>(length), Qt::Uninitialized);
    char* out = result.data();
    std::reverse_copy(joined.begin(), joined.end() - static_cast<std::ptrdiff_t>(vw), out);
    std::reverse_copy(joined.end() - static_cast<std::ptrdiff_t>(vw), joined.end(), out + (length - vw));
    return result;
}

std::optional<QByteArray> loop(QStringView unit, Cipher& cipher, CharBudget& aacnt)
{
    if (!aacnt.take(unit.size()))
        return std::nullopt;
    return encryptUnit(unit, cipher);
}

}  // namespace enc

namespace dec {

QString loop(QStringView digits, Cipher& cipher)
{
    const std::size_t length = static_cast<std::size_t>(digits.size());
    if (length == 0)
        throw CipherError("the digit string is empty");
    if (length % blockDigits != 0)
        throw CipherError("the digit string is not a whole number of blocks");
    const std::size_t vw = static_cast<std::size_t>(cipher.rtnum()) % length;
    const auto* in = reinterpret_cast<const char16_t*>(digits.utf16());
    // Undo the reversal and the rotation: S = reverse(E[0, L-vw)) + reverse(E[L-vw, L)).
    std::u16string joined(length, u'0');
    std::reverse_copy(in, in + (length - vw), joined.begin());
    std::reverse_copy(in + (length - vw), in + length, joined.begin() + static_cast<std::ptrdiff_t>(length - vw));

    std::u16string text;
    text.reserve(length / blockDigits * maxPieceLength);
    const std::u16string_view view(joined);
    for (std::size_t at = 0; at < length; at += blockDigits)
        main(view.substr(at, blockDigits), cipher.layouts(), text);

    // Surrogate halves must pair up again, wherever a block boundary fell.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !QChar::isLowSurrogate(text[i + 1]))
                throw CipherError("the text holds a lone surrogate");
            ++i;
        } else if (QChar::isLowSurrogate(c)) {
            throw CipherError("the text holds a lone surrogate");
        }
    }
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

}  // namespace dec
}  // namespace zelm::cipher
