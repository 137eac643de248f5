#include "key_params.h"

#include <algorithm>
#include <string>

namespace zelm::cipher {
namespace {

// White space as the key file may hold it around a field's digits.
bool isSpace(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f' || c == 0x3000 ||
           c == 0xA0 || c == 0x85 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x1680;
}

std::u16string_view trimmed(std::u16string_view field)
{
    while (!field.empty() && isSpace(field.front()))
        field.remove_prefix(1);
    while (!field.empty() && isSpace(field.back()))
        field.remove_suffix(1);
    return field;
}

// A field of the key text read as a decimal number: ASCII digits with optional
// white space around them. Signs and any other characters make it no number.
int readField(std::u16string_view field, const char* what)
{
    const std::u16string_view digits = trimmed(field);
    if (digits.empty())
        throw KeyError(std::string("key text: the ") + what + " field is empty");
    int value = 0;
    for (char16_t c : digits) {
        if (c < u'0' || c > u'9')
            throw KeyError(std::string("key text: the ") + what + " field is not a number");
        value = value * 10 + (c - u'0');
    }
    return value;
}

}  // namespace

KeyParams deriveKeyParams(std::u16string_view keyText)
{
    KeyParams params;
    // The last two characters (fewer when the key is shorter).
    const std::size_t tail = std::min<std::size_t>(2, keyText.size());
    params.interleave = readField(keyText.substr(keyText.size() - tail), "interval") + 9;
    // Places 9 to 11, cut short where the key text ends.
    const std::u16string_view middle = keyText.size() > 9 ? keyText.substr(9, 3) : std::u16string_view();
    params.rotation = readField(middle, "rotation");
    return params;
}

}  // namespace zelm::cipher
