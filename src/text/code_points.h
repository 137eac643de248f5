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

}  // namespace zelm::text
