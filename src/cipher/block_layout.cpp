#include "block_layout.h"

#include <algorithm>
#include <cassert>
#include <utility>
#include <vector>

namespace zelm::cipher {

// Returns, for each place, the mark of the digit there: marks below dataCount are data digits in
// data order, the rest are fillers in ascending order. The smallest insertion place is 2, so the
// two count digits stay at places 0 and 1, where a decoder can read them before it knows the
// layout.
std::array<int, blockDigits> interleaveMarks(int dataCount, int fillerCount, int interleave)
{
    assert(interleave >= 1 && dataCount + fillerCount == blockDigits);
    std::vector<int> sequence;
    sequence.reserve(blockDigits);
    for (int i = 0; i < dataCount; ++i)
        sequence.push_back(i);
    int nextFiller = 0;
    while (nextFiller < fillerCount) {
        // Fixed for the round, because the sequence grows while fillers go in. With 40 digits and
        // a step of 3, k runs from 0 to 13 and the round adds up to 14 fillers.
        const int lengthAtStart = static_cast<int>(sequence.size());
        for (int k = 0; k * interleave < lengthAtStart && nextFiller < fillerCount; ++k) {
            // The added k makes up for fillers already inserted in this round. With a step of 3, k
            // = 12 gives place 50 of 52 and inserts; k = 13 gives 54 when only 53 digits exist, so
            // that filler is appended.
            const std::size_t place = static_cast<std::size_t>(k * interleave + k + 2);
            const int mark = dataCount + nextFiller++;
            if (place >= sequence.size())
                sequence.push_back(mark);
            else
                sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(place), mark);
        }
    }
    std::array<int, blockDigits> marks{};
    for (int i = 0; i < blockDigits; ++i)
        marks[static_cast<std::size_t>(i)] = sequence[static_cast<std::size_t>(i)];
    return marks;
}

BlockLayouts::BlockLayouts(int interleave) : interleave_(interleave)
{
    assert(interleave >= 1);
}

const BlockLayout& BlockLayouts::forCount(int countField)
{
    assert(countField >= 0 && countField <= maxCountField);
    auto& slot = cache_[static_cast<std::size_t>(countField)];
    if (slot)
        return *slot;
    auto layout = std::make_unique<BlockLayout>();
    const int dataCount = 2 * countField + 32;
    const int fillerCount = blockDigits - dataCount;
    // Filler digits: the numbers h + 16 up to 99, two digits each, ascending.
    std::vector<char> fillerDigits;
    for (int number = countField + 16; number <= 99; ++number) {
        fillerDigits.push_back(static_cast<char>('0' + number / 10));
        fillerDigits.push_back(static_cast<char>('0' + number % 10));
    }
    assert(static_cast<int>(fillerDigits.size()) == fillerCount);
    const auto marks = interleaveMarks(dataCount, fillerCount, interleave_);
    layout->dataCount = dataCount;
    // Place p of the design's block is stored at 199 - p.
    const auto storedAt = [](int place) { return static_cast<std::size_t>(blockDigits - 1 - place); };
    for (int place = 0; place < blockDigits; ++place) {
        const int mark = marks[static_cast<std::size_t>(place)];
        if (mark < dataCount) {
            layout->dataPlaces[static_cast<std::size_t>(mark)] = static_cast<std::uint8_t>(place);
            layout->filledStored[storedAt(place)] = '0';
        } else {
            layout->filledStored[storedAt(place)] = fillerDigits[static_cast<std::size_t>(mark - dataCount)];
        }
    }
    {
        BlockLayout::Chunks& chunks = layout->chunks;
        for (std::size_t c = 0; c < chunkCount; ++c) {
            auto markAt = [&](std::size_t k) {
                const int stored = chunkStart(static_cast<int>(c)) + static_cast<int>(k);
                return std::pair{marks[storedAt(stored)], stored};
            };
            // The data digits of a chunk are consecutive in data order: a
            // window of 16 from the first of them holds them all.
            int first = dataCount;
            for (std::size_t k = 0; k < 16; ++k)
                if (const int mark = markAt(k).first; mark < dataCount)
                    first = std::min(first, mark);
            first = first == dataCount ? 0 : first;
            chunks.windowStart[c] = static_cast<std::uint8_t>(first);
            for (std::size_t k = 0; k < 16; ++k) {
                const auto [mark, place] = markAt(k);
                const bool isData = mark < dataCount;
                chunks.control[c][k] = isData ? static_cast<std::uint8_t>(mark - first) : std::uint8_t{0x80};
                chunks.fillers[c][k] = isData ? '\0' : layout->filledStored[static_cast<std::size_t>(place)];
            }
        }
    }
    {
        BlockLayout::Gathers& gathers = layout->gathers;
        for (std::size_t g = 0; g < chunkCount; ++g) {
            const int firstDigit = static_cast<int>(g) * 16;
            const int lastDigit = std::min(firstDigit + 16, dataCount) - 1;  // below the first when none
            auto placeOf = [&](int digit) {
                return static_cast<int>(storedAt(layout->dataPlaces[static_cast<std::size_t>(digit)]));
            };
            int start = blockDigits;
            for (int digit = firstDigit; digit <= lastDigit; ++digit)
                start = std::min(start, placeOf(digit));
            start = std::min(start, blockDigits - 32);  // both loads stay inside the block
            gathers.start[g] = static_cast<std::uint8_t>(start);
            for (std::size_t k = 0; k < 16; ++k) {
                const int digit = firstDigit + static_cast<int>(k);
                const int offset = digit <= lastDigit ? placeOf(digit) - start : -1;
                gathers.fit = gathers.fit && offset < 32;
                gathers.low[g][k] = offset >= 0 && offset < 16 ? static_cast<std::uint8_t>(offset) : std::uint8_t{0x80};
                gathers.high[g][k] =
                    offset >= 16 && offset < 32 ? static_cast<std::uint8_t>(offset - 16) : std::uint8_t{0x80};
            }
        }
    }
    slot = std::move(layout);
    return *slot;
}

}  // namespace zelm::cipher
