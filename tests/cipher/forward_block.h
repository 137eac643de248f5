#pragma once
// The block as the design draws it, first digit first. The cipher writes and
// reads its blocks last digit first (the unit codec reverses its string), so
// these turn the design's order into the cipher's and back: the design's
// tables and the reference check the code the program runs.
#include "cipher/block_codec.h"

#include <algorithm>
#include <string>
#include <string_view>

namespace zelm::cipher::test {

inline void encryptBlock(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    encryptBlockReversed(piece, layouts, out);
    std::reverse(out, out + blockDigits);
}

// Reads 200 characters; a unit above FF is read as FF, which is no digit either.
inline void decryptBlock(std::u16string_view block, BlockLayouts& layouts, std::u16string& text)
{
    unsigned char reversed[blockDigits];
    for (std::size_t i = 0; i < blockDigits; ++i) {
        const char16_t unit = block[blockDigits - 1 - i];
        reversed[i] = static_cast<unsigned char>(unit > 0xFF ? 0xFF : unit);
    }
    decryptBlockReversed(reversed, layouts, text);
}

}  // namespace zelm::cipher::test
