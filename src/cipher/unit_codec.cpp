#include "unit_codec.h"

#include "block_codec.h"
#include "cipher_error.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zelm::cipher {
namespace {

// The cipher counts characters without Qt: the halves of a surrogate pair.
bool isHighSurrogate(char16_t c)
{
    return c >= 0xD800 && c <= 0xDBFF;
}

bool isLowSurrogate(char16_t c)
{
    return c >= 0xDC00 && c <= 0xDFFF;
}

}  // namespace

std::size_t codePoints(std::u16string_view text)
{
    std::size_t pairs = 0;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (isHighSurrogate(text[i]) && isLowSurrogate(text[i + 1])) {
            ++pairs;
            ++i;
        }
    }
    return text.size() - pairs;
}

std::string encryptUnit(std::u16string_view chars, Cipher& cipher)
{
    if (chars.empty())
        throw CipherError("an empty unit cannot be encrypted");
    const std::size_t pieces = (chars.size() + maxPieceLength - 1) / maxPieceLength;
    const std::size_t length = pieces * blockDigits;
    // S is the blocks in the order of the pieces. Rotating it right by shift and
    // reversing it equals reversing it (each block reversed, the last block
    // first) and rotating that left by shift. So each block is written reversed,
    // straight to where it ends up: the place r of the reversed string lands at
    // (r - shift) mod L.
    const std::size_t shift = static_cast<std::size_t>(cipher.rotation()) % length;
    std::string result(length, '\0');
    char* out = result.data();
    char block[blockDigits];
    for (std::size_t i = 0; i < pieces; ++i) {
        encryptBlockReversed(chars.substr(i * maxPieceLength, maxPieceLength), cipher.layouts(), block);
        const std::size_t from = (length - (i + 1) * blockDigits + length - shift) % length;
        const std::size_t first = std::min<std::size_t>(blockDigits, length - from);
        std::memcpy(out + from, block, first);
        std::memcpy(out, block + first, blockDigits - first);
    }
    return result;
}

std::optional<std::string> encryptUnit(std::u16string_view unit, Cipher& cipher, CharBudget& budget)
{
    if (!budget.take(codePoints(unit)))
        return std::nullopt;
    return encryptUnit(unit, cipher);
}

namespace {

std::u16string decryptDigits(const unsigned char* in, std::size_t length, Cipher& cipher)
{
    if (length == 0)
        throw CipherError("数字列が空です", CipherError::Kind::Damaged);
    if (length % blockDigits != 0)
        throw CipherError("数字列がブロック単位になっていません", CipherError::Kind::Damaged);
    const std::size_t shift = static_cast<std::size_t>(cipher.rotation()) % length;
    // Block i of S is, read backwards, the 200 characters of the reversed
    // string R that end 200 * i before its end; R's place r is E's place
    // (r - shift) mod L.
    std::u16string text;
    text.reserve(length / blockDigits * maxPieceLength);
    unsigned char block[blockDigits];
    for (std::size_t end = length; end > 0; end -= blockDigits) {
        const std::size_t from = (end - blockDigits + length - shift) % length;
        const std::size_t first = std::min<std::size_t>(blockDigits, length - from);
        std::memcpy(block, in + from, first);
        std::memcpy(block + first, in, blockDigits - first);
        decryptBlockReversed(block, cipher.layouts(), text);
    }

    // Surrogate halves must pair up again, wherever a block boundary fell.
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c)) {
            if (i + 1 >= text.size() || !isLowSurrogate(text[i + 1]))
                throw CipherError("文字列に対になっていないサロゲートがあります");
            ++i;
        } else if (isLowSurrogate(c)) {
            throw CipherError("文字列に対になっていないサロゲートがあります");
        }
    }
    return text;
}

}  // namespace

std::u16string decryptUnit(std::u16string_view digits, Cipher& cipher)
{
    // Decoded as bytes: a unit above FF becomes FF (or, by the vector
    // instruction, 00), which is no digit either.
    std::string bytes(digits.size(), '\0');
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 16 <= digits.size(); i += 16) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits.data() + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(digits.data() + i + 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(bytes.data() + i), _mm_packus_epi16(first, second));
    }
#endif
    for (; i < digits.size(); ++i)
        bytes[i] = static_cast<char>(digits[i] > 0xFF ? 0xFF : digits[i]);
    return decryptUnit(std::string_view(bytes), cipher);
}

std::u16string decryptUnit(std::string_view digits, Cipher& cipher)
{
    // Bytes as their own code units (Latin-1): digits stay digits, anything else fails as it would.
    return decryptDigits(reinterpret_cast<const unsigned char*>(digits.data()), digits.size(), cipher);
}

}  // namespace zelm::cipher
