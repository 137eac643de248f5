#include "block_codec.h"

#include "cipher_error.h"

#include <cassert>

namespace zelm::cipher {
namespace {

inline void putNumber(char* at, int number)
{
    at[0] = static_cast<char>('0' + number / 10);
    at[1] = static_cast<char>('0' + number % 10);
}

inline bool isAsciiDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

}  // namespace

namespace enc {

void main(std::u16string_view piece, BlockLayouts& layouts, char* out)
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
    char data[2 * (maxPieceLength * 4) + 32];
    putNumber(data, h);
    for (int i = 0; i < h; ++i)
        putNumber(data + 2 + 2 * i, nextRank[hex[i]]++);
    for (int v = 0; v < 15; ++v)
        putNumber(data + 2 + 2 * h + 2 * v, thresholds[v]);

    const BlockLayout& layout = layouts.forCount(h);
    const auto* filled = layout.filled.data();
    for (int i = 0; i < blockDigits; ++i)
        out[i] = filled[i];
    for (int i = 0; i < layout.dataCount; ++i)
        out[layout.dataPlaces[static_cast<std::size_t>(i)]] = data[i];
}

}  // namespace enc

namespace dec {

void main(std::u16string_view block, BlockLayouts& layouts, std::u16string& text)
{
    assert(block.size() == blockDigits);
    if (!isAsciiDigit(block[0]) || !isAsciiDigit(block[1]))
        throw CipherError("block: the count field is not a number");
    const int h = (block[0] - u'0') * 10 + (block[1] - u'0');
    if (h > maxCountField)
        throw CipherError("block: the count field is too large");
    if (h == 0 || h % 4 != 0)
        throw CipherError("block: the count field is not a whole number of characters");

    const BlockLayout& layout = layouts.forCount(h);
    // Data digits in order, after the count field: h ranks, then t0..t14.
    auto number = [&](int index) {
        const char16_t tens = block[layout.dataPlaces[static_cast<std::size_t>(2 + 2 * index)]];
        const char16_t units = block[layout.dataPlaces[static_cast<std::size_t>(3 + 2 * index)]];
        if (!isAsciiDigit(tens) || !isAsciiDigit(units))
            throw CipherError("block: a data place does not hold a digit");
        return (tens - u'0') * 10 + (units - u'0');
    };
    int ranks[maxCountField];
    for (int i = 0; i < h; ++i)
        ranks[i] = number(i);
    int thresholds[16];
    bool ascending = true;
    for (int v = 0; v < 15; ++v) {
        thresholds[v] = number(h + v);
        if (v > 0 && thresholds[v] < thresholds[v - 1])
            ascending = false;
    }
    thresholds[15] = h;
    if (thresholds[14] > h)
        ascending = false;

    // The value of rank r is the last v with t(v-1) < r <= tv. With a table
    // that never decreases the intervals are disjoint and a lookup suffices.
    std::uint8_t values[maxCountField];
    if (ascending) {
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
            const int r = ranks[i];
            if (r < 1 || r > h || valueOfRank[r] < 0)
                throw CipherError("block: a rank lies in no interval");
            values[i] = static_cast<std::uint8_t>(valueOfRank[r]);
        }
    } else {
        for (int i = 0; i < h; ++i) {
            int found = -1;
            for (int v = 0; v < 16; ++v) {
                const int low = v == 0 ? 0 : thresholds[v - 1];
                if (low < ranks[i] && ranks[i] <= thresholds[v])
                    found = v;
            }
            if (found < 0)
                throw CipherError("block: a rank lies in no interval");
            values[i] = static_cast<std::uint8_t>(found);
        }
    }
    for (int i = 0; i + 3 < h; i += 4)
        text.push_back(static_cast<char16_t>((values[i] << 12) | (values[i + 1] << 8) | (values[i + 2] << 4) | values[i + 3]));
}

}  // namespace dec
}  // namespace zelm::cipher
