#pragma once
#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace zelm::text {

enum class Encoding {
    Utf8,
    Cp932,     // Windows code page 932 as Windows decodes it
    ShiftJis,  // plain JIS X 0208 Shift_JIS
    System,    // the platform's own default (the ANSI code page on Windows)
    Utf16Le,   // UTF-16, little-endian ("Unicode" in Windows editors)
    Utf16Be,   // UTF-16, big-endian
    Utf32Le,   // UTF-32, little-endian
    Utf32Be,   // UTF-32, big-endian
};

// The platform's forms for text files: its default encoding and its line end.
// Asked of the platform once; handlers take them as values so that tests can
// use the Windows forms anywhere.
struct TextFormat {
    Encoding encoding = Encoding::Utf8;
    QString lineEnd = QStringLiteral("\n");
};
TextFormat platformTextFormat();

// A decoder fed in pieces. Strict: one invalid byte sequence fails the whole
// decode, and nothing is ever replaced.
class StrictDecoder {
public:
    virtual ~StrictDecoder() = default;
    // Appends the decoded characters to `out` when it is given; false on an
    // invalid sequence (after which the decoder stays failed).
    virtual bool feed(QByteArrayView bytes, QString* out) = 0;
    // False when the input ended inside a sequence.
    virtual bool finish() = 0;
};
std::unique_ptr<StrictDecoder> makeStrictDecoder(Encoding encoding);

// Decodes the whole input strictly; nullopt when it is not valid.
std::optional<QString> decodeStrict(QByteArrayView bytes, Encoding encoding);

// Encodes text; a character the encoding cannot hold is written as "?".
QByteArray encode(QStringView text, Encoding encoding);

// CR LF and a lone CR each become LF.
QString normalizeLineEnds(QStringView text);
// Each LF becomes `lineEnd`.
QString withLineEnds(QStringView text, QStringView lineEnd);

// The UTF-8 byte-order mark.
inline constexpr char utf8Bom[] = "\xEF\xBB\xBF";
bool startsWithUtf8Bom(QByteArrayView bytes);

// The UTF-16 or UTF-32 form whose byte-order mark starts `bytes`, if any
// (FF FE 00 00 is UTF-32's: a UTF-16 text never starts with U+0000).
std::optional<Encoding> unicodeByMark(QByteArrayView bytes);
// The length in bytes of that form's byte-order mark.
qsizetype markSize(Encoding encoding);

// The UTF-16 form of text without a byte-order mark, on the evidence of its
// NUL bytes, or nothing. Read in that byte order, every code unit is a
// character a text holds (no U+0000 nor other control but tab and line
// ends, nothing unassigned or private, surrogates in pairs); at least two are
// Latin characters below U+0100, whose high byte is the NUL; and either these
// are half the pairs or more, or one in eight of the other characters has a
// byte that ASCII text never holds (from 0x80, or a control). Bytes of ASCII
// text around stray NULs, read as UTF-16, give characters of ASCII bytes
// alone; a byte encoding's other text gives characters no text holds. A high
// surrogate as the last unit is let through: `bytes` may be a file's start.
std::optional<Encoding> utf16ByNulBytes(QByteArrayView bytes);

// The encodings to try for a source, in order: the UTF-16 or UTF-32 form its
// byte-order mark names, alone (a byte encoding would take such a file
// without error and garble it); for bytes with a NUL, the UTF-16 form their
// NUL bytes show (utf16ByNulBytes), alone; or else `order`. None at all for
// bytes that hold a NUL as no text does (no text in a byte encoding holds
// one), or U+0000 after a mark: such a file is no text.
std::vector<Encoding> encodingsToTry(QByteArrayView bytes, std::span<const Encoding> order);

}  // namespace zelm::text
