#pragma once
#include <array>
#include <cstdint>
#include <memory>

namespace zelm::cipher {

inline constexpr int blockDigits = 200;
inline constexpr int maxCountField = 84;  // the largest count field that leaves room for its data
inline constexpr int chunkCount = 13;     // 16-place chunks that cover a block, the last overlapping
constexpr int chunkStart(int chunk)
{
    return chunk * 16 < blockDigits - 16 ? chunk * 16 : blockDigits - 16;
}

// Where the digits of one block lie after the filler digits have been
// interleaved, for one count field h and one interval. The filler digits and
// their places depend on nothing else, so the template already holds them.
// Places are the design's (place 0 first); the tables below are for the
// block as the cipher stores it, last place first (the unit codec reverses
// its string).
struct BlockLayout {
    int dataCount = 0;                                   // 2h + 32 data digits (all 200 when h = 84)
    std::array<std::uint8_t, blockDigits> dataPlaces{};  // place of each data digit, in data order
    std::array<char, blockDigits> filledStored{};        // ASCII block as stored, the filler digits in place
    // The stored block assembled 16 places at a time from its data digits in
    // data order: chunk c covers stored places chunkStart(c) to
    // chunkStart(c) + 15; a place takes data digit windowStart[c] +
    // control[c][k], or with control 0x80 the filler digit that fillers[c][k]
    // holds (zero at data places).
    struct Chunks {
        std::array<std::uint8_t, chunkCount> windowStart{};
        std::array<std::array<std::uint8_t, 16>, chunkCount> control{};
        std::array<std::array<char, 16>, chunkCount> fillers{};
    };
    Chunks chunks;
    // The other way: data digits 16g to 16g + 15 taken from the 32 stored
    // places from start[g] by two byte shuffles, of the 16 places there
    // (low[g][k]) and of the 16 after them (high[g][k]); 0x80 takes nothing.
    struct Gathers {
        std::array<std::uint8_t, chunkCount> start{};
        std::array<std::array<std::uint8_t, 16>, chunkCount> low{};
        std::array<std::array<std::uint8_t, 16>, chunkCount> high{};
        bool fit = true;  // false when 16 data digits in a row span more than 32 places
    };
    Gathers gathers;
};

// The interleave passes done literally on a sequence of `dataCount` data marks
// and `fillerCount` filler marks. Returns, for each final place, the mark that
// ends there: data marks as 0..dataCount-1, filler marks as dataCount + j.
std::array<int, blockDigits> interleaveMarks(int dataCount, int fillerCount, int interleave);

// The layouts of one run's interval, made once per count field when first used.
// Not shared between threads: each run owns its own.
class BlockLayouts {
public:
    explicit BlockLayouts(int interleave);
    const BlockLayout& forCount(int countField);

private:
    int interleave_;
    std::array<std::unique_ptr<BlockLayout>, maxCountField + 1> cache_;
};

}  // namespace zelm::cipher
