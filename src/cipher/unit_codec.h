#pragma once
#include "block_layout.h"
#include "key_params.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace zelm::cipher {

inline constexpr std::size_t characterLimit = 8000;  // characters per file

// The key parameters of one run together with its block layouts.
// One per run and used by one thread only.
class Cipher {
public:
    explicit Cipher(KeyParams params) : params_(params), layouts_(params.interleave) {}
    int rotation() const { return params_.rotation; }
    BlockLayouts& layouts() { return layouts_; }

private:
    KeyParams params_;
    BlockLayouts layouts_;
};

// The number of characters (code points) of a text: a surrogate pair counts one.
std::size_t codePoints(std::u16string_view text);

// The character budget of one file (`aacnt`): the characters of all its units.
class CharBudget {
public:
    // Adds a unit's length; false once the file has gone past the limit.
    bool take(std::size_t characters)
    {
        charactersTaken_ += characters;
        return charactersTaken_ <= characterLimit;
    }
    std::size_t used() const { return charactersTaken_; }

private:
    std::size_t charactersTaken_ = 0;
};

// Pieces are 18 UTF-16 code units: a character above U+FFFF travels as its
// surrogate pair, whose halves may fall into two blocks. The budget counts
// characters (code points).

// Text goes in as UTF-16, digit strings come out as ASCII digits.
// Unit encoder (`loop` of the encryption side): the unit digit string, or
// nullopt when the unit takes the file past its character budget. The unit
// must not be empty.
std::optional<std::string> encryptUnit(std::u16string_view unit, Cipher& cipher, CharBudget& budget);
// The same steps without the budget, for a text file's whole content.
std::string encryptUnit(std::u16string_view unit, Cipher& cipher);

// Unit decoder (`loop` of the decryption side): the text of a unit digit
// string. Throws CipherError for a string that is empty, not a whole number
// of blocks, or does not decode.
std::u16string decryptUnit(std::u16string_view digits, Cipher& cipher);
// The same for a digit string held as bytes (as the encoder gives it).
std::u16string decryptUnit(std::string_view digits, Cipher& cipher);

}  // namespace zelm::cipher
