#include "block_codec.h"

#include "cipher_error.h"

#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define ZELM_CIPHER_X86 1
#include <tmmintrin.h>
#else
#define ZELM_CIPHER_X86 0
#endif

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

// Place p of a block as stored: blocks are written last digit first, so 199 - p.
constexpr int stored(int place)
{
    return blockDigits - 1 - place;
}

// The hex form of a piece: four hexadecimal digits per code unit, most
// significant first.
void hexForm(std::u16string_view piece, std::uint8_t* hex)
{
    for (std::size_t i = 0; i < piece.size(); ++i) {
        const unsigned c = piece[i];
        hex[4 * i] = static_cast<std::uint8_t>((c >> 12) & 15);
        hex[4 * i + 1] = static_cast<std::uint8_t>((c >> 8) & 15);
        hex[4 * i + 2] = static_cast<std::uint8_t>((c >> 4) & 15);
        hex[4 * i + 3] = static_cast<std::uint8_t>(c & 15);
    }
}

// The numbers of a block in data order: h, the h ranks, then the threshold
// table t0..t14 (cumulative counts; t15 is h). The ranks of value v start
// right above t(v-1) and follow the order of the hex form. Returns how many.
int blockNumbers(std::u16string_view piece, std::uint8_t* numbers)
{
    assert(!piece.empty() && piece.size() <= maxPieceLength);
    const int h = static_cast<int>(piece.size()) * 4;  // hexadecimal digits of the hex form
    std::uint8_t hex[maxPieceLength * 4];
    hexForm(piece, hex);
    // Counted in four tables, one per place within a character, so that a
    // run of equal digits does not wait on one counter.
    std::uint8_t counts[4][16] = {};
    for (int i = 0; i < h; i += 4) {
        ++counts[0][hex[i]];
        ++counts[1][hex[i + 1]];
        ++counts[2][hex[i + 2]];
        ++counts[3][hex[i + 3]];
    }
    std::uint8_t nextRank[16];
    int running = 0;
    for (int v = 0; v < 16; ++v) {
        nextRank[v] = static_cast<std::uint8_t>(running + 1);
        running += counts[0][v] + counts[1][v] + counts[2][v] + counts[3][v];
        if (v < 15)
            numbers[1 + h + v] = static_cast<std::uint8_t>(running);
    }
    numbers[0] = static_cast<std::uint8_t>(h);
    for (int i = 0; i < h; ++i)
        numbers[1 + i] = nextRank[hex[i]]++;
    return 1 + h + 15;
}

// Portable: the template with the filler digits, then each number's two
// digits written to their places.
void placeDigits(const std::uint8_t* numbers, int count, const BlockLayout& layout, char* out)
{
    std::memcpy(out, layout.filledStored.data(), blockDigits);
    const std::uint8_t* places = layout.dataPlaces.data();
    for (int k = 0; k < count; ++k) {
        out[stored(places[2 * k])] = twoDigits[2 * numbers[k]];
        out[stored(places[2 * k + 1])] = twoDigits[2 * numbers[k] + 1];
    }
}

#if ZELM_CIPHER_X86
// With SSSE3. The numbers of a block as blockNumbers() gives them, with the
// sixteen counters held in one register (a byte each), so that equal digits
// in a row wait on one addition, not on a store and a load. `numbers` has
// room for 16 bytes past the last number.
__attribute__((target("ssse3"))) int blockNumbersShuffled(std::u16string_view piece, std::uint8_t* numbers)
{
    assert(!piece.empty() && piece.size() <= maxPieceLength);
    const int h = static_cast<int>(piece.size()) * 4;
    std::uint8_t hex[maxPieceLength * 4];
    hexForm(piece, hex);
    const __m128i values = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    __m128i counts = _mm_setzero_si128();
    for (int i = 0; i < h; ++i)
        counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(values, _mm_set1_epi8(static_cast<char>(hex[i]))));
    // Cumulative counts t0..t15, and the first rank of each value above t(v-1).
    __m128i thresholds = _mm_add_epi8(counts, _mm_slli_si128(counts, 1));
    thresholds = _mm_add_epi8(thresholds, _mm_slli_si128(thresholds, 2));
    thresholds = _mm_add_epi8(thresholds, _mm_slli_si128(thresholds, 4));
    thresholds = _mm_add_epi8(thresholds, _mm_slli_si128(thresholds, 8));
    __m128i nextRank = _mm_add_epi8(_mm_sub_epi8(thresholds, counts), _mm_set1_epi8(1));
    numbers[0] = static_cast<std::uint8_t>(h);
    for (int i = 0; i < h; ++i) {
        const __m128i value = _mm_set1_epi8(static_cast<char>(hex[i]));
        numbers[1 + i] = static_cast<std::uint8_t>(_mm_cvtsi128_si32(_mm_shuffle_epi8(nextRank, value)));
        nextRank = _mm_sub_epi8(nextRank, _mm_cmpeq_epi8(values, value));
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(numbers + 1 + h), thresholds);  // t0..t14 (and t15 past the end)
    return 1 + h + 15;
}

// The two ASCII digits of each number (all below 100), eight numbers at a
// time: tens = n * 103 >> 10, units = n - 10 * tens.
__attribute__((target("ssse3"))) void digitsOfNumbers(const std::uint8_t* numbers, int count, char* data)
{
    const __m128i zero = _mm_setzero_si128();
    for (int k = 0; k < count; k += 8) {
        const __m128i wide = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(numbers + k)), zero);
        const __m128i tens = _mm_srli_epi16(_mm_mullo_epi16(wide, _mm_set1_epi16(103)), 10);
        const __m128i units = _mm_sub_epi16(wide, _mm_mullo_epi16(tens, _mm_set1_epi16(10)));
        const __m128i pairs = _mm_or_si128(tens, _mm_slli_epi16(units, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(data + 2 * k), _mm_add_epi8(pairs, _mm_set1_epi8('0')));
    }
}

// The data digits in data order, then moved among the filler digits 16
// places at a time by byte shuffles.
__attribute__((target("ssse3"))) void encodeBlockShuffled(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    std::uint8_t numbers[1 + maxCountField + 15 + 16];
    const int count = blockNumbersShuffled(piece, numbers);
    const BlockLayout& layout = layouts.forCount(numbers[0]);
    char data[2 * (1 + maxCountField + 15) + 32];  // room for whole loads and stores past the last digit
    digitsOfNumbers(numbers, count, data);
    const BlockLayout::Chunks& chunks = layout.chunks;
    for (std::size_t c = 0; c < chunkCount; ++c) {
        const __m128i window = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + chunks.windowStart[c]));
        const __m128i control = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks.control[c].data()));
        const __m128i fillers = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chunks.fillers[c].data()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + chunkStart(static_cast<int>(c))),
                         _mm_or_si128(_mm_shuffle_epi8(window, control), fillers));
    }
}

bool processorHasSsse3()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3");
}
#endif

// Whether the shuffled placing runs: asked of the processor once.
std::atomic<bool>& shuffling()
{
#if ZELM_CIPHER_X86
    static std::atomic<bool> on{processorHasSsse3()};
#else
    static std::atomic<bool> on{false};
#endif
    return on;
}

void encodeBlock(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
#if ZELM_CIPHER_X86
    if (shuffling().load(std::memory_order_relaxed)) {
        encodeBlockShuffled(piece, layouts, out);
        return;
    }
#endif
    std::uint8_t numbers[1 + maxCountField + 15];
    const int count = blockNumbers(piece, numbers);
    placeDigits(numbers, count, layouts.forCount(numbers[0]), out);
}

// The count field h: the number of hexadecimal digits the block carries.
int readCountField(const unsigned char* block)
{
    const char16_t countTens = block[stored(0)];
    const char16_t countUnits = block[stored(1)];
    if (!isAsciiDigit(countTens) || !isAsciiDigit(countUnits))
        throw CipherError("ブロックの文字数欄が数字ではありません", CipherError::Kind::Damaged);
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

void readNumbers(const unsigned char* block, const BlockLayout& layout, int h, BlockNumbers& numbers)
{
    auto number = [&](int index) {
        const char16_t tens = block[stored(layout.dataPlaces[static_cast<std::size_t>(2 + 2 * index)])];
        const char16_t units = block[stored(layout.dataPlaces[static_cast<std::size_t>(3 + 2 * index)])];
        if (!isAsciiDigit(tens) || !isAsciiDigit(units))
            throw CipherError("ブロックのデータ位置に数字以外があります", CipherError::Kind::Damaged);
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

// Four hexadecimal digits make one UTF-16 code unit.
void appendCharacters(const std::uint8_t* values, int h, std::u16string& text)
{
    char16_t characters[maxCountField / 4];
    for (int i = 0; i + 3 < h; i += 4)
        characters[i / 4] =
            static_cast<char16_t>((values[i] << 12) | (values[i + 1] << 8) | (values[i + 2] << 4) | values[i + 3]);
    text.append(characters, static_cast<std::size_t>(h / 4));
}

void decodeBlockPortable(const unsigned char* block, BlockLayouts& layouts, std::u16string& text)
{
    const int h = readCountField(block);
    BlockNumbers numbers;
    readNumbers(block, layouts.forCount(h), h, numbers);
    std::uint8_t values[maxCountField];
    valuesOfRanks(numbers, h, values);
    appendCharacters(values, h, text);
}

#if ZELM_CIPHER_X86
// With SSSE3: the data digits gathered 16 at a time by byte shuffles, checked
// and paired into numbers 16 at a time; with a table that never decreases,
// the value of rank r is how many of t0..t14 lie below it, counted for 16
// ranks at once.
__attribute__((target("ssse3"))) void decodeBlockShuffled(const unsigned char* block, BlockLayouts& layouts,
                                                          std::u16string& text)
{
    const int h = readCountField(block);
    const BlockLayout& layout = layouts.forCount(h);
    const BlockLayout::Gathers& gathers = layout.gathers;
    if (!gathers.fit) {
        decodeBlockPortable(block, layouts, text);
        return;
    }
    const __m128i lanes = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    const __m128i zero = _mm_setzero_si128();
    const __m128i nine = _mm_set1_epi8(9);
    const __m128i tensAndUnits = _mm_set1_epi16(0x010A);  // bytes 10, 1
    std::uint8_t numbers[chunkCount * 8 + 16] = {};       // h, the ranks, t0..t14; room for whole loads
    __m128i notDigit = zero;
    const int digits = layout.dataCount;
    for (std::size_t g = 0; static_cast<int>(g) * 16 < digits; ++g) {
        const unsigned char* at = block + gathers.start[g];
        const __m128i low = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)),
                                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(gathers.low[g].data())));
        const __m128i high =
            _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(gathers.high[g].data())));
        __m128i values = _mm_sub_epi8(_mm_or_si128(low, high), _mm_set1_epi8('0'));
        const int left = digits - static_cast<int>(g) * 16;
        if (left < 16)
            values = _mm_and_si128(values, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(left)), lanes));
        notDigit = _mm_or_si128(notDigit, _mm_subs_epu8(values, nine));
        const __m128i paired = _mm_maddubs_epi16(values, tensAndUnits);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(numbers + 8 * g), _mm_packus_epi16(paired, paired));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(notDigit, zero)) != 0xFFFF)
        throw CipherError("ブロックのデータ位置に数字以外があります", CipherError::Kind::Damaged);

    BlockNumbers table;
    for (int v = 0; v < 15; ++v)
        table.thresholds[v] = numbers[1 + h + v];
    table.thresholds[15] = h;
    std::uint8_t values[maxCountField + 16];
    if (!neverDecreases(table.thresholds)) {
        for (int i = 0; i < h; ++i)
            table.ranks[i] = numbers[1 + i];
        valuesOfRanks(table, h, values);
        appendCharacters(values, h, text);
        return;
    }
    __m128i below[15];
    for (int v = 0; v < 15; ++v)
        below[v] = _mm_set1_epi8(static_cast<char>(table.thresholds[v]));
    const __m128i top = _mm_set1_epi8(static_cast<char>(h));
    __m128i outside = zero;
    for (int i = 0; i < h; i += 16) {
        const __m128i ranks = _mm_loadu_si128(reinterpret_cast<const __m128i*>(numbers + 1 + i));
        __m128i value = zero;
        for (const __m128i& threshold : below)
            value = _mm_sub_epi8(value, _mm_cmpgt_epi8(ranks, threshold));
        __m128i wrong = _mm_or_si128(_mm_cmpgt_epi8(ranks, top), _mm_cmpeq_epi8(ranks, zero));
        if (h - i < 16)
            wrong = _mm_and_si128(wrong, _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(h - i)), lanes));
        outside = _mm_or_si128(outside, wrong);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(values + i), value);
    }
    if (_mm_movemask_epi8(outside) != 0)
        throw CipherError("ブロックの順位がどの区間にも入りません");
    appendCharacters(values, h, text);
}
#endif

void decodeBlock(const unsigned char* block, BlockLayouts& layouts, std::u16string& text)
{
#if ZELM_CIPHER_X86
    if (shuffling().load(std::memory_order_relaxed)) {
        decodeBlockShuffled(block, layouts, text);
        return;
    }
#endif
    decodeBlockPortable(block, layouts, text);
}

}  // namespace

void encryptBlockReversed(std::u16string_view piece, BlockLayouts& layouts, char* out)
{
    encodeBlock(piece, layouts, out);
}

void decryptBlockReversed(const unsigned char* block, BlockLayouts& layouts, std::u16string& text)
{
    decodeBlock(block, layouts, text);
}

bool useVectorUnits(bool wanted)
{
#if ZELM_CIPHER_X86
    if (wanted && !processorHasSsse3())
        return false;
    shuffling().store(wanted);
    return true;
#else
    return !wanted;
#endif
}

}  // namespace zelm::cipher
