#pragma once
#include "block_layout.h"

#include <string>
#include <string_view>

namespace zelm::cipher {

inline constexpr int maxPieceLength = 18;  // characters (UTF-16 code units) per block

namespace enc {
// Block encoder: turns a piece of 1 to 18 UTF-16 code units into 200 ASCII
// digits written to out[0..199].
void main(std::u16string_view piece, BlockLayouts& layouts, char* out);
// The same block written last digit first (the unit codec reverses its string).
void mainReversed(std::u16string_view piece, BlockLayouts& layouts, char* out);
}  // namespace enc

namespace dec {
// Block decoder: reads 200 characters and appends the piece they carry to
// `text`. Throws CipherError for a block it cannot read.
void main(std::u16string_view block, BlockLayouts& layouts, std::u16string& text);
// The same for a block given last character first.
void mainReversed(const char16_t* block, BlockLayouts& layouts, std::u16string& text);
}  // namespace dec

}  // namespace zelm::cipher
