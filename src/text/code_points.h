#pragma once
#include <QChar>
#include <QStringView>

namespace zelm::text {

// One character of a UTF-16 text: its code point and the code units it takes.
// A surrogate half without its partner is a character of its own, one unit
// long, whose code point is the half itself.
struct CodePoint {
    char32_t value = 0;
    qsizetype units = 1;
    bool isLoneSurrogate() const { return QChar::isSurrogate(value); }
};

// The character that starts at code unit `at` of `text`.
inline CodePoint codePointAt(QStringView text, qsizetype at)
{
    const char16_t c = text[at].unicode();
    if (QChar::isHighSurrogate(c) && at + 1 < text.size() && text[at + 1].isLowSurrogate())
        return {QChar::surrogateToUcs4(c, text[at + 1].unicode()), 2};
    return {c, 1};
}

// The UTF-8 form of a code point that is not a surrogate half, written at
// `out` (room for four bytes); returns how many bytes it takes.
inline int putUtf8(char32_t cp, char* out)
{
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

}  // namespace zelm::text
