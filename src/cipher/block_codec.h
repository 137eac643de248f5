#pragma once
#include "block_layout.h"

#include <string>
#include <string_view>

namespace zelm::cipher {

inline constexpr int maxPieceLength = 18;  // characters (UTF-16 code units) per block

// Block encoder (`main` of the encryption side): turns a piece of 1 to 18
// UTF-16 code units into 200 ASCII digits written to out[0..199], last digit
// first, as the unit codec takes them (it reverses its string).
void encryptBlockReversed(std::u16string_view piece, BlockLayouts& layouts, char* out);

// Block decoder (`main` of the decryption side): reads 200 characters given
// last character first and appends the piece they carry to `text`. Throws
// CipherError for a block it cannot read.
void decryptBlockReversed(const unsigned char* block, BlockLayouts& layouts, std::u16string& text);

// The block encoder places its digits with SSSE3 byte shuffles where the
// processor has them, else with portable code; both give the same blocks.
// For tests: chooses one; false when the processor cannot run the wanted one.
bool useVectorUnits(bool wanted);

}  // namespace zelm::cipher
