#pragma once
// The characters that Word's symbols (w:sym) stand for: a code in a font,
// written as four hexadecimal digits, for a symbol font usually in the
// private-use form F0xx.
#include <QStringView>

#include <optional>

namespace zelm::kinds::word {

// The Unicode character that the symbol of `font` with the code `hexCode`
// shows, where one is known: a Symbol or Wingdings code by their tables, a
// code of any other font as the character it names. Nothing for a code of a
// font without a table in the private-use area (Webdings, Wingdings 2, …),
// a code that is no number, and a character that no text holds.
std::optional<char32_t> symbolCharacter(QStringView font, QStringView hexCode);

}  // namespace zelm::kinds::word
