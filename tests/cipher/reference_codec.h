#pragma once
// The block encoder and the decoder's filler places done literally, digit by
// digit, exactly as the format is described: an independent check of the
// table-driven codec.
#include <cstdio>
#include <string>
#include <vector>

namespace reference {

// Inserts `filler` into `sequence` by the interleave passes.
template <typename T>
void insertFiller(std::vector<T>& sequence, const std::vector<T>& filler, int interval)
{
    std::size_t next = 0;
    while (next < filler.size()) {
        const int lengthAtStart = static_cast<int>(sequence.size());
        for (int k = 0; k * interval < lengthAtStart; ++k) {
            if (next >= filler.size())
                break;
            const std::size_t place = static_cast<std::size_t>(k * interval + k + 2);
            if (place > sequence.size())
                sequence.push_back(filler[next++]);
            else
                sequence.insert(sequence.begin() + static_cast<std::ptrdiff_t>(place), filler[next++]);
        }
    }
}

inline std::vector<int> hexForm(const std::u16string& piece)
{
    std::vector<int> hex;
    for (char16_t c : piece) {
        char digits[8];
        std::snprintf(digits, sizeof digits, "%04x", static_cast<unsigned>(c));
        for (int i = 0; i < 4; ++i)
            hex.push_back(digits[i] <= '9' ? digits[i] - '0' : digits[i] - 'a' + 10);
    }
    return hex;
}

// Step by step: hex form, counts, ranks by value then position, numbers, digits, passes.
inline std::string encodeBlock(const std::u16string& piece, int interval, std::vector<int>* ranksOut = nullptr,
                               std::vector<int>* thresholdsOut = nullptr)
{
    const std::vector<int> hex = hexForm(piece);
    const int h = static_cast<int>(hex.size());
    std::vector<int> thresholds(16, 0);
    for (int v = 0; v < 16; ++v)
        for (int d : hex)
            if (d <= v)
                ++thresholds[v];
    std::vector<int> ranks(hex.size(), 0);
    int counter = 1;
    for (int v = 0; v < 16; ++v)
        for (std::size_t i = 0; i < hex.size(); ++i)
            if (hex[i] == v)
                ranks[i] = counter++;
    std::vector<int> numbers{h};
    numbers.insert(numbers.end(), ranks.begin(), ranks.end());
    numbers.insert(numbers.end(), thresholds.begin(), thresholds.begin() + 15);
    std::vector<char> data;
    for (int n : numbers) {
        data.push_back(static_cast<char>('0' + n / 10));
        data.push_back(static_cast<char>('0' + n % 10));
    }
    std::vector<char> filler;
    for (int n = h + 16; n <= 99; ++n) {
        filler.push_back(static_cast<char>('0' + n / 10));
        filler.push_back(static_cast<char>('0' + n % 10));
    }
    insertFiller(data, filler, interval);
    if (ranksOut)
        *ranksOut = ranks;
    if (thresholdsOut)
        *thresholdsOut = thresholds;
    return std::string(data.begin(), data.end());
}

// The decoder's filler places for a count field: placeholder passes.
inline std::vector<bool> fillerPlaces(int countField, int interval)
{
    std::vector<bool> marks(static_cast<std::size_t>(2 * countField + 32), false);
    const int fillerCount = 168 - 2 * countField;
    if (fillerCount > 0)
        insertFiller(marks, std::vector<bool>(static_cast<std::size_t>(fillerCount), true), interval);
    return marks;
}

}  // namespace reference
