#pragma once
#include "block_layout.h"
#include "key_params.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace zelm::cipher {

inline constexpr int characterLimit = 8000;  // characters per file

// The key parameters of one run together with its block layouts.
// One per run and used by one thread only.
class Cipher {
public:
    explicit Cipher(KeyParams params) : params_(params), layouts_(params.tobisu) {}
    int rtnum() const { return params_.rtnum; }
    int tobisu() const { return params_.tobisu; }
    BlockLayouts& layouts() { return layouts_; }

private:
    KeyParams params_;
    BlockLayouts layouts_;
};

// The character budget of one file (`aacnt`): the characters of all its units.
class CharBudget {
public:
    // Adds a unit's length; false once the file has gone past the limit.
    bool take(qsizetype characters)
    {
        aacnt_ += characters;
        return aacnt_ <= characterLimit;
    }
    qsizetype used() const { return aacnt_; }

private:
    qsizetype aacnt_ = 0;
};

// Characters are UTF-16 code units: a character above U+FFFF travels as its
// surrogate pair and counts as two.

namespace enc {
// Unit encoder: the unit digit string (ASCII digits), or nullopt when the unit
// takes the file past its character budget. The unit must not be empty.
std::optional<QByteArray> loop(QStringView unit, Cipher& cipher, CharBudget& aacnt);
// The same steps without the budget, for a text file's whole content.
QByteArray encryptUnit(QStringView unit, Cipher& cipher);
}  // namespace enc

namespace dec {
// Unit decoder: the text of a unit digit string. Throws CipherError for a
// string that is empty, not a whole number of blocks, or does not decode.
QString loop(QStringView digits, Cipher& cipher);
// The same for a digit string held as bytes (as the encoder gives it).
QString loop(QByteArrayView digits, Cipher& cipher);
}  // namespace dec

}  // namespace zelm::cipher
