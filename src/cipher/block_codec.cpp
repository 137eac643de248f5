#include "block_codec.h"

#include "cipher_error.h"

#include <cassert>
#include <cstring>

namespace zelm::cipher {
namespace {

// "00" to "99": the two digits of every number a block holds.
constexpr char twoDigits[] = "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
                             "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
                             "8081828384858687888990919293949596979899";

inline bool isAsciiDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Place p of a block as stored: p itself, or 199 - p when written last digit first.
template <bool reversed>
constexpr int stored(int place)
{
    return reversed ? blockDigits - 1 - place : place;
}

template <bool reversed>
void encodeBlock(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    assert(!piece.empty() && piece.size() <= maxPieceLength);
    const int h = static_cast<int>(piece.size()) * 4;  // hexadecimal digits of the hex form
    std::uint8_t hex[maxPieceLength * 4];
    int counts[16] = {};
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned c = piece[i];
        hex[4 * i] = static_cast<std::uint8_t>((c >> 12) & 15);
        hex[4 * i + 1] = static_cast<std::uint8_t>((c >> 8) & 15);
        hex[4 * i + 2] = static_cast<std::uint8_t>((c >> 4) & 15);
        hex[4 * i + 3] = static_cast<std::uint8_t>(c & 15);
    }
    for (int i = 0; i < h; ++i)
        ++counts[hex[i]];
    // Threshold table t0..t15 (cumulative counts); the ranks of value v start
    // right above t(v-1) and follow the order of the hex form.
    int thresholds[16];
    int nextRank[16];
    int running = 0;
    for (int v = 0; v < 16; ++v) {
        nextRank[v] = running + 1;
        running += counts[v];
        thresholds[v] = running;
    }
    // The data numbers go straight to the places of their two digits; the
    // template already holds the filler digits.
    const BlockLayout& layout = layouts.forCount(h);
    std::memcpy(out, reversed ? layout.filledReversed.data() : layout.filled.data(), blockDigits);
    const std::uint8_t* places = layout.dataPlaces.data();
    auto put = [places, out](int index, int number) {
        out[stored<reversed>(places[2 * index])] = twoDigits[2 * number];
        out[stored<reversed>(places[2 * index + 1])] = twoDigits[2 * number + 1];
    };
    put(0, h);
    for (int i = 0; i < h; ++i)
        put(1 + i, nextRank[hex[i]]++);
    for (int v = 0; v < 15; ++v)
        put(1 + h + v, thresholds[v]);
}

// The count field h: the number of hexadecimal digits the block carries.
template <bool reversed>
int readCountField(const char16_t* block)
{
    const char16_t countTens = block[stored<reversed>(0)];
    const char16_t countUnits = block[stored<reversed>(1)];
    if (!isAsciiDigit(countTens) || !isAsciiDigit(countUnits))
        throw CipherError("ブロックの文字数欄が数字ではありません");
    const int h = (countTens - u'0') * 10 + (countUnits - u'0');
    if (h > maxCountField)
        throw CipherError("ブロックの文字数欄が大きすぎます");
    if (h == 0 || h % 4 != 0)
        throw CipherError("ブロックの文字数欄が文字数として割り切れません");
    return h;
}

// The two-digit numbers after the count field: h ranks, then the table of
// cumulative counts t0..t14 (t15 is h itself).
struct BlockNumbers {
    int ranks[maxCountField];
    int thresholds[16];
};

template <bool reversed>
void readNumbers(const char16_t* block, const BlockLayout& layout, int h, BlockNumbers& numbers)
{
    auto number = [&](int index) {
        const char16_t tens = block[stored<reversed>(layout.dataPlaces[static_cast<std::size_t>(2 + 2 * index)])];
        const char16_t units = block[stored<reversed>(layout.dataPlaces[static_cast<std::size_t>(3 + 2 * index)])];
        if (!isAsciiDigit(tens) || !isAsciiDigit(units))
            throw CipherError("ブロックのデータ位置に数字以外があります");
        return (tens - u'0') * 10 + (units - u'0');
    };
    for (int i = 0; i < h; ++i)
        numbers.ranks[i] = number(i);
    for (int v = 0; v < 15; ++v)
        numbers.thresholds[v] = number(h + v);
    numbers.thresholds[15] = h;
}

bool neverDecreases(const int (&thresholds)[16])
{
    for (int v = 1; v < 16; ++v)
        if (thresholds[v] < thresholds[v - 1])
            return false;
    return true;
}

// The value of rank r is the last v with t(v-1) < r <= tv. With a table that
// never decreases the intervals are disjoint and a lookup suffices; any other
// table is searched interval by interval, as the definition reads.
void valuesOfRanks(const BlockNumbers& numbers, int h, std::uint8_t* values)
{
    const int(&thresholds)[16] = numbers.thresholds;
    if (neverDecreases(thresholds)) {
        signed char valueOfRank[maxCountField + 1];
        for (auto& v : valueOfRank)
            v = -1;
        int low = 0;
        for (int v = 0; v < 16; ++v) {
            for (int r = low + 1; r <= thresholds[v]; ++r)
                valueOfRank[r] = static_cast<signed char>(v);
            low = thresholds[v];
        }
        for (int i = 0; i < h; ++i) {
            const int r = numbers.ranks[i];
            if (r < 1 || r > h || valueOfRank[r] < 0)
                throw CipherError("ブロックの順位がどの区間にも入りません");
            values[i] = static_cast<std::uint8_t>(valueOfRank[r]);
        }
        return;
    }
    for (int i = 0; i < h; ++i) {
        int found = -1;
        for (int v = 0; v < 16; ++v) {
            const int low = v == 0 ? 0 : thresholds[v - 1];
            if (low < numbers.ranks[i] && numbers.ranks[i] <= thresholds[v])
                found = v;
        }
        if (found < 0)
            throw CipherError("ブロックの順位がどの区間にも入りません");
        values[i] = static_cast<std::uint8_t>(found);
    }
}

template <bool reversed>
void decodeBlock(const char16_t* block, BlockLayouts& layouts, std::u16string& text)
{
    const int h = readCountField<reversed>(block);
    BlockNumbers numbers;
    readNumbers<reversed>(block, layouts.forCount(h), h, numbers);
    std::uint8_t values[maxCountField];
    valuesOfRanks(numbers, h, values);
    // Four hexadecimal digits make one UTF-16 code unit.
    for (int i = 0; i + 3 < h; i += 4)
        text.push_back(
            static_cast<char16_t>((values[i] << 12) | (values[i + 1] << 8) | (values[i + 2] << 4) | values[i + 3]));
}

}  // namespace

void encryptBlock(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    encodeBlock<false>(piece, layouts, out);
}

void encryptBlockReversed(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    encodeBlock<true>(piece, layouts, out);
}

void decryptBlock(std::u16string_view block, BlockLayouts& layouts, std::u16string& text)
{
    assert(block.size() == blockDigits);
    decodeBlock<false>(block.data(), layouts, text);
}

void decryptBlockReversed(const char16_t* block, BlockLayouts& layouts, std::u16string& text)
{
    decodeBlock<true>(block, layouts, text);
}
}  // namespace zelm::cipher
