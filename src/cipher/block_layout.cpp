#include "block_layout.h"

#include <algorithm>
#include <cassert>
#include <vector>

namespace zelm::cipher {

std::array<int, blockDigits> interleaveMarks(int dataCount, int fillerCount, int interleave)
{
    assert(interleave >= 1 && dataCount + fillerCount == blockDigits);
    std::vector<int> sequence;
    sequence.reserve(blockDigits);
    for (int i = 0; i < dataCount; ++i)
        sequence.push_back(i);
    int nextFiller = 0;
    while (nextFiller < fillerCount) {
        const int lengthAtStart = static_cast<int>(sequence.size());
        for (int k = 0; k * interleave < lengthAtStart && nextFiller < fillerCount; ++k) {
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
    for (int place = 0; place < blockDigits; ++place) {
        const int mark = marks[static_cast<std::size_t>(place)];
        if (mark < dataCount) {
            layout->dataPlaces[static_cast<std::size_t>(mark)] = static_cast<std::uint8_t>(place);
            layout->filled[static_cast<std::size_t>(place)] = '0';
        } else {
            layout->isFiller[static_cast<std::size_t>(place)] = true;
            layout->filled[static_cast<std::size_t>(place)] = fillerDigits[static_cast<std::size_t>(mark - dataCount)];
        }
    }
    std::reverse_copy(layout->filled.begin(), layout->filled.end(), layout->filledReversed.begin());
    slot = std::move(layout);
    return *slot;
}

}  // namespace zelm::cipher
