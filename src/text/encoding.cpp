#include "encoding.h"

#include "code_points.h"
#include "sjis_tables.inc"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>

namespace zelm::text {
namespace {

// Appending through a pointer into space made up front: no encoding here
// gives more UTF-16 code units than it reads bytes, but for one: a character
// begun in an earlier piece may end with a surrogate pair.
class Appender {
public:
    // A null `out` is allowed: the decoder then only checks the bytes. The one extra unit is for a
    // piece holding just the last byte of a four-byte UTF-8 form, where one byte yields two units.
    Appender(QString* out, qsizetype bytes) : out_(out)
    {
        if (out_) {
            const qsizetype base = out_->size();
            out_->resize(base + bytes + 1);
            at_ = out_->data() + base;
        }
    }
    // Cuts off the unused space on every way out of feed, a failing one included, so `out` then
    // keeps what was decoded before the bad byte.
    ~Appender()
    {
        if (out_)
            out_->truncate(at_ - out_->data());
    }
    void add(char16_t c)
    {
        if (out_)
            *at_++ = QChar(c);
    }
    void addCodePoint(char32_t cp)
    {
        if (cp > 0xFFFF) {
            add(QChar::highSurrogate(cp));
            add(QChar::lowSurrogate(cp));
        } else {
            add(static_cast<char16_t>(cp));
        }
    }

private:
    QString* out_;
    QChar* at_ = nullptr;
};

// UTF-8 that refuses overlong forms, encoded surrogates and anything above U+10FFFF.
class Utf8Decoder final : public StrictDecoder {
public:
    bool feed(QByteArrayView bytes, QString* out) override
    {
        // A failure lasts: no later piece can make the text valid again.
        if (failed_)
            return false;
        Appender append(out, bytes.size());
        const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
        const qsizetype size = bytes.size();
        for (qsizetype i = 0; i < size; ++i) {
            const unsigned char b = data[i];
            // No character is open, so this byte must be ASCII or a lead byte.
            if (need_ == 0) {
                if (b < 0x80) {
                    append.add(b);
                    continue;
                }
                // Most Japanese text: a whole three-byte form that needs no
                // narrower bounds than 80..BF, read at once.
                if (((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) && i + 2 < size &&
                    (data[i + 1] & 0xC0) == 0x80 && (data[i + 2] & 0xC0) == 0x80) {
                    // Falls through to the general path when the three bytes are not all in this
                    // piece or a trail byte is wrong. E0 and ED are left out because their second
                    // byte has narrower bounds.
                    append.add(
                        static_cast<char16_t>(((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F)));
                    i += 2;
                    continue;
                }
                // The bounds on the second byte do the strict checks: after E0 it starts at A0,
                // since E0 9F BF would be an overlong U+07FF; after ED it ends at 9F, since A0
                // would begin the surrogates; after F0 it starts at 90 (U+10000), and after F4 it
                // ends at 8F (U+10FFFF). Lead bytes 80 to C1 and F5 to FF have no branch and fail.
                if (b >= 0xC2 && b <= 0xDF)
                    start(1, b & 0x1F, 0x80, 0xBF);
                else if (b == 0xE0)
                    start(2, 0, 0xA0, 0xBF);
                else if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF)
                    start(2, b & 0x0F, 0x80, 0xBF);
                else if (b == 0xED)
                    start(2, b & 0x0F, 0x80, 0x9F);
                else if (b == 0xF0)
                    start(3, 0, 0x90, 0xBF);
                else if (b >= 0xF1 && b <= 0xF3)
                    start(3, b & 0x07, 0x80, 0xBF);
                else if (b == 0xF4)
                    start(3, 4, 0x80, 0x8F);
                else
                    return fail();
                continue;
            }
            if (b < low_ || b > high_)
                return fail();
            // Each trail byte adds six bits. E3 81 82 split between pieces goes 3, then C1, then
            // 3042 in hexadecimal.
            codePoint_ = (codePoint_ << 6) | (b & 0x3F);
            // Only the second byte of a character can have narrower bounds; later ones take the
            // full range.
            low_ = 0x80;
            high_ = 0xBF;
            if (--need_ == 0)
                append.addCodePoint(codePoint_);
        }
        return true;
    }
    // A character still waiting for trail bytes means the text was cut short.
    bool finish() override { return !failed_ && need_ == 0; }

private:
    void start(int need, char32_t bits, unsigned char low, unsigned char high)
    {
        need_ = need;
        codePoint_ = bits;
        low_ = low;
        high_ = high;
    }
    bool fail()
    {
        failed_ = true;
        return false;
    }
    // Trail bytes still to come; 0 between characters. It outlives a feed call, as do the bits and
    // bounds below.
    int need_ = 0;
    char32_t codePoint_ = 0;
    unsigned char low_ = 0x80;
    unsigned char high_ = 0xBF;
    bool failed_ = false;
};

// Table-driven decoder for CP932 and Shift_JIS.
class DoubleByteDecoder final : public StrictDecoder {
public:
    DoubleByteDecoder(const std::uint16_t* single, const std::uint8_t* leadIndex, const std::uint16_t* pairs)
        : single_(single), leadIndex_(leadIndex), pairs_(pairs)
    {}

    bool feed(QByteArrayView bytes, QString* out) override
    {
        if (failed_)
            return false;
        Appender append(out, bytes.size());
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            std::uint16_t value;
            if (pendingLead_ >= 0) {
                // Each lead byte has a row of 256 cells, one for every possible second byte, so no
                // range check is needed. Row 2 with second byte 0x40 is cell 576.
                value = pairs_[leadIndex_[pendingLead_] * 256 + b];
                pendingLead_ = -1;
            } else {
                value = single_[b];
                // The single-byte table marks lead bytes with a value of its own; nothing is
                // appended until the second byte arrives, perhaps in the next piece.
                if (value == tables::lead) {
                    pendingLead_ = b;
                    continue;
                }
            }
            if (value == tables::invalid) {
                failed_ = true;
                return false;
            }
            append.add(value);
        }
        return true;
    }
    bool finish() override { return !failed_ && pendingLead_ < 0; }

private:
    const std::uint16_t* single_;
    const std::uint8_t* leadIndex_;
    const std::uint16_t* pairs_;
    // -1 stands for none, because 0 is a possible byte value.
    int pendingLead_ = -1;
    bool failed_ = false;
};

// UTF-16 in either byte order. Strict: a lone surrogate, or an odd byte at
// the end, fails.
class Utf16Decoder final : public StrictDecoder {
public:
    explicit Utf16Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    bool feed(QByteArrayView bytes, QString* out) override
    {
        if (failed_)
            return false;
        Appender append(out, bytes.size());
        for (char ch : bytes) {
            const auto b = static_cast<unsigned char>(ch);
            if (pendingByte_ < 0) {
                pendingByte_ = b;
                continue;
            }
            // Bytes 30 42 in big-endian order and 42 30 in little-endian order both give U+3042.
            const auto unit = static_cast<char16_t>(bigEndian_ ? (pendingByte_ << 8) | b : (b << 8) | pendingByte_);
            pendingByte_ = -1;
            // A high surrogate is held back until its partner is seen, so `out` never receives
            // half a pair.
            if (highSurrogate_) {
                if (!QChar::isLowSurrogate(unit))
                    return fail();
                append.add(highSurrogate_);
                append.add(unit);
                highSurrogate_ = 0;
            } else if (QChar::isHighSurrogate(unit)) {
                highSurrogate_ = unit;
            } else if (QChar::isLowSurrogate(unit)) {
                return fail();
            } else {
                append.add(unit);
            }
        }
        return true;
    }
    // Two things can be left open at the end: half a code unit, or a high surrogate without its
    // partner.
    bool finish() override { return !failed_ && pendingByte_ < 0 && highSurrogate_ == 0; }

private:
    bool fail()
    {
        failed_ = true;
        return false;
    }
    bool bigEndian_;
    int pendingByte_ = -1;
    char16_t highSurrogate_ = 0;
    bool failed_ = false;
};

// UTF-32 in either byte order. Strict: a surrogate, a value above U+10FFFF,
// or an input that ends inside a unit, fails.
class Utf32Decoder final : public StrictDecoder {
public:
    explicit Utf32Decoder(bool bigEndian) : bigEndian_(bigEndian) {}

    bool feed(QByteArrayView bytes, QString* out) override
    {
        if (failed_)
            return false;
        Appender append(out, bytes.size());
        for (char ch : bytes) {
            const auto b = static_cast<char32_t>(static_cast<unsigned char>(ch));
            unit_ = bigEndian_ ? (unit_ << 8) | b : unit_ | (b << (8 * pendingBytes_));
            if (++pendingBytes_ < 4)
                continue;
            if (unit_ > 0x10FFFF || QChar::isSurrogate(unit_)) {
                failed_ = true;
                return false;
            }
            append.addCodePoint(unit_);
            unit_ = 0;
            pendingBytes_ = 0;
        }
        return true;
    }
    bool finish() override { return !failed_ && pendingBytes_ == 0; }

private:
    bool bigEndian_;
    char32_t unit_ = 0;
    int pendingBytes_ = 0;
    bool failed_ = false;
};

// The platform's own ANSI code page, through Qt (used on Windows only).
class SystemDecoder final : public StrictDecoder {
public:
    bool feed(QByteArrayView bytes, QString* out) override
    {
        // decode only returns a description of the work; making the QString does the conversion,
        // so hasError must be asked after this line. A piece with an error adds nothing to `out`.
        QString piece = decoder_.decode(bytes);
        if (decoder_.hasError())
            return false;
        if (out)
            out->append(piece);
        return true;
    }
    bool finish() override { return !decoder_.hasError(); }

private:
    QStringDecoder decoder_{QStringDecoder::System, QStringDecoder::Flag::Stateless};
};

Encoding resolved(Encoding encoding)
{
#ifdef Q_OS_WIN
    return encoding;
#else
    // Everywhere but Windows the default encoding for files is UTF-8.
    return encoding == Encoding::System ? Encoding::Utf8 : encoding;
#endif
}

// Looks each character up in a sorted key array; the byte array beside it holds the result at the
// same index. The binary search relies on the keys staying sorted and both arrays in step.
QByteArray encodeCp932(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() * 2);
    const auto* keysBegin = std::begin(tables::cp932EncodeKeys);
    const auto* keysEnd = std::end(tables::cp932EncodeKeys);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const CodePoint character = codePointAt(text, i);
        if (character.units == 2) {
            ++i;  // a character above U+FFFF has no CP932 form
            out.append('?');
            continue;
        }
        const char16_t c = text[i].unicode();
        const auto* at = std::lower_bound(keysBegin, keysEnd, c);
        if (at == keysEnd || *at != c) {
            out.append('?');
            continue;
        }
        // A value above 0xFF is a pair, written high byte first: 0x82A0 becomes 82 A0. Anything
        // smaller is a single byte.
        const std::uint16_t bytes = tables::cp932EncodeBytes[at - keysBegin];
        if (bytes > 0xFF)
            out.append(static_cast<char>(bytes >> 8));
        out.append(static_cast<char>(bytes & 0xFF));
    }
    return out;
}

}  // namespace

TextFormat platformTextFormat()
{
#ifdef Q_OS_WIN
    return {Encoding::System, QStringLiteral("\r\n")};
#else
    return {Encoding::Utf8, QStringLiteral("\n")};
#endif
}

std::unique_ptr<StrictDecoder> makeStrictDecoder(Encoding encoding)
{
    switch (resolved(encoding)) {
    case Encoding::Cp932:
        return std::make_unique<DoubleByteDecoder>(tables::cp932Single, tables::cp932LeadIndex, tables::cp932Double);
    case Encoding::ShiftJis:
        return std::make_unique<DoubleByteDecoder>(tables::sjisSingle, tables::sjisLeadIndex, tables::sjisDouble);
    case Encoding::System: return std::make_unique<SystemDecoder>();
    case Encoding::Utf16Le: return std::make_unique<Utf16Decoder>(false);
    case Encoding::Utf16Be: return std::make_unique<Utf16Decoder>(true);
    case Encoding::Utf32Le: return std::make_unique<Utf32Decoder>(false);
    case Encoding::Utf32Be: return std::make_unique<Utf32Decoder>(true);
    case Encoding::Utf8: break;
    }
    return std::make_unique<Utf8Decoder>();
}

// All or nothing: text decoded before an error is discarded with the nullopt. Empty input gives an
// empty text, not nullopt.
std::optional<QString> decodeStrict(QByteArrayView bytes, Encoding encoding)
{
    auto decoder = makeStrictDecoder(encoding);
    QString text;
    text.reserve(bytes.size());
    if (!decoder->feed(bytes, &text) || !decoder->finish())
        return std::nullopt;
    return text;
}

QByteArray encode(QStringView text, Encoding encoding)
{
    switch (resolved(encoding)) {
    case Encoding::Cp932:
    case Encoding::ShiftJis:  // never written; CP932 holds every Shift_JIS character's bytes
        return encodeCp932(text);
    case Encoding::System: {
        QStringEncoder encoder(QStringEncoder::System);
        return encoder.encode(text);
    }
    case Encoding::Utf16Le:
    case Encoding::Utf16Be:
    case Encoding::Utf32Le:
    case Encoding::Utf32Be:  // read, never written
    case Encoding::Utf8: break;
    }
    // Lone surrogates cannot be written as UTF-8: they become "?". Written
    // through a pointer into space made up front (three bytes a code unit at most).
    QByteArray out(text.size() * 3, Qt::Uninitialized);
    char* at = out.data();
    for (qsizetype i = 0; i < text.size();) {
        const CodePoint character = codePointAt(text, i);
        i += character.units;
        if (character.isLoneSurrogate()) {
            *at++ = '?';
            continue;
        }
        at += putUtf8(character.value, at);
    }
    out.truncate(at - out.constData());
    return out;
}

// Turns both CR LF and a lone CR into one LF: "a\r\r\nb" becomes "a\n\nb", since the first CR is
// not followed by LF.
QString normalizeLineEnds(QStringView text)
{
    if (!text.contains(u'\r'))
        return text.toString();
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            out.append(u'\n');
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

// Expects line ends to be LF already, as normalizeLineEnds leaves them. A CR is copied as it
// stands, so CR LF in the text would come out as CR CR LF on Windows.
QString withLineEnds(QStringView text, QStringView lineEnd)
{
    if (lineEnd == u"\n")
        return text.toString();
    QString out;
    // The exact final size: 10 units with 2 line ends grow to 12 when each becomes CR LF.
    out.reserve(text.size() + text.count(u'\n') * (lineEnd.size() - 1));
    for (QChar c : text) {
        if (c == u'\n')
            out.append(lineEnd);
        else
            out.append(c);
    }
    return out;
}

bool startsWithUtf8Bom(QByteArrayView bytes)
{
    return bytes.startsWith(QByteArrayView(utf8Bom, 3));
}

std::optional<Encoding> unicodeByMark(QByteArrayView bytes)
{
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return Encoding::Utf32Le;
    if (bytes.startsWith(QByteArrayView("\0\0\xFE\xFF", 4)))
        return Encoding::Utf32Be;
    if (bytes.startsWith("\xFF\xFE"))
        return Encoding::Utf16Le;
    if (bytes.startsWith("\xFE\xFF"))
        return Encoding::Utf16Be;
    return std::nullopt;
}

qsizetype markSize(Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf16Le:
    case Encoding::Utf16Be: return 2;
    case Encoding::Utf32Le:
    case Encoding::Utf32Be: return 4;
    case Encoding::Utf8: return 3;
    case Encoding::Cp932:
    case Encoding::ShiftJis:
    case Encoding::System: break;
    }
    return 0;
}

namespace {

// Whether the code units of `width` bytes, from the start of `bytes`, hold a
// U+0000: all their bytes NUL.
bool holdsNulUnit(QByteArrayView bytes, qsizetype width)
{
    for (qsizetype at = 0; at + width <= bytes.size(); at += width) {
        if (std::all_of(bytes.begin() + at, bytes.begin() + at + width, [](char b) { return b == '\0'; }))
            return true;
    }
    return false;
}

// A character that a text holds: no control but tab and the line ends, and
// nothing unassigned or private, which no editor writes as text.
bool isTextCharacter(char32_t c)
{
    if (c < 0x100)
        return (c >= 0x09 && c <= 0x0D) || (c >= 0x20 && c < 0x7F) || c >= 0xA0;
    const QChar::Category category = QChar::category(c);
    return category != QChar::Other_NotAssigned && category != QChar::Other_PrivateUse &&
           category != QChar::Other_Surrogate;
}

// A byte that ASCII text holds, or the NUL that has no place in one: bytes of
// ASCII text with a stray NUL, read as UTF-16, make characters of these alone.
bool asciiTextByte(unsigned b)
{
    return b == 0 || (b >= 0x09 && b <= 0x0D) || (b >= 0x20 && b < 0x7F);
}

// What `bytes` show when read as UTF-16 in one byte order.
struct Utf16Reading {
    bool text = false;          // every unit read as a character a text holds
    qsizetype latin = 0;        // characters below U+0100: their high byte is NUL
    qsizetype others = 0;       // all other characters
    qsizetype unlikeAscii = 0;  // of those, the ones with a byte no ASCII text holds
};

Utf16Reading readAsUtf16(QByteArrayView bytes, bool bigEndian)
{
    Utf16Reading reading;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype units = bytes.size() / 2;
    const auto unitAt = [&](qsizetype i) {
        const unsigned first = data[2 * i];
        const unsigned second = data[2 * i + 1];
        return static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    };
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t unit = unitAt(i);
        char32_t c = unit;
        if (QChar::isHighSurrogate(unit)) {
            if (i + 1 == units)
                break;  // the pair's other half may follow what was read
            const char16_t low = unitAt(++i);
            if (!QChar::isLowSurrogate(low))
                return reading;
            c = QChar::surrogateToUcs4(unit, low);
        }
        if (!isTextCharacter(c))
            return reading;
        if (c < 0x100) {
            ++reading.latin;
        } else {
            ++reading.others;
            reading.unlikeAscii += asciiTextByte(unit >> 8) && asciiTextByte(unit & 0xFFu) ? 0 : 1;
        }
    }
    reading.text = true;
    return reading;
}

// Whether a reading is UTF-16 text on the evidence of its NUL bytes (see utf16ByNulBytes).
bool showsUtf16(const Utf16Reading& reading, qsizetype pairs)
{
    if (!reading.text || reading.latin < 2)
        return false;
    return reading.latin * 2 >= pairs || reading.unlikeAscii * 8 >= reading.others;
}

}  // namespace

std::optional<Encoding> utf16ByNulBytes(QByteArrayView bytes)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const qsizetype pairs = bytes.size() / 2;
    const Utf16Reading little = readAsUtf16(bytes, false);
    const Utf16Reading big = readAsUtf16(bytes, true);
    const bool asLittle = showsUtf16(little, pairs);
    const bool asBig = showsUtf16(big, pairs);
    if (asLittle && asBig && little.latin != big.latin)
        return little.latin > big.latin ? Encoding::Utf16Le : Encoding::Utf16Be;
    if (asLittle != asBig)
        return asLittle ? Encoding::Utf16Le : Encoding::Utf16Be;
    return std::nullopt;  // no evidence, or as much for either order
}

std::vector<Encoding> encodingsToTry(QByteArrayView bytes, std::span<const Encoding> order)
{
    if (const auto marked = unicodeByMark(bytes)) {
        const qsizetype unit = markSize(*marked);
        if (holdsNulUnit(bytes.sliced(unit), unit))
            return {};
        return {*marked};
    }
    if (!bytes.contains('\0'))
        return {order.begin(), order.end()};
    if (const auto utf16 = utf16ByNulBytes(bytes))
        return {*utf16};
    return {};
}

}  // namespace zelm::text
