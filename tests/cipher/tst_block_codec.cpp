#include "check.h"
#include "cipher/block_codec.h"
#include "cipher/cipher_error.h"
#include "forward_block.h"
#include "reference_codec.h"

#include <algorithm>
#include <optional>
#include <random>
#include <vector>

using namespace zelm::cipher;
using test::decryptBlock;
using test::encryptBlock;

namespace {

std::string encode(const std::u16string& piece, BlockLayouts& layouts)
{
    std::string block(blockDigits, '?');
    encryptBlock(piece, layouts, block.data());
    return block;
}

std::u16string decode(const std::u16string& block, BlockLayouts& layouts)
{
    std::u16string text;
    decryptBlock(block, layouts, text);
    return text;
}

// Which places of a layout's block hold filler digits: every place that no
// data digit takes.
std::vector<bool> fillerPlacesOf(const BlockLayout& layout)
{
    std::vector<bool> filler(blockDigits, true);
    for (int digit = 0; digit < layout.dataCount; ++digit)
        filler[layout.dataPlaces[static_cast<std::size_t>(digit)]] = false;
    return filler;
}

std::u16string widen(const std::string& digits)
{
    return std::u16string(digits.begin(), digits.end());
}

// The data digits of a block, filler places removed.
std::string dataDigits(const std::string& block, int countField, int interleave)
{
    const auto filler = reference::fillerPlaces(countField, interleave);
    std::string data;
    for (int i = 0; i < blockDigits; ++i)
        if (!filler[static_cast<std::size_t>(i)])
            data += block[static_cast<std::size_t>(i)];
    return data;
}

// Runs `test` with the digits placed and gathered by the processor's vector
// units, where it has them, and by the portable code.
template <typename Test>
void withEachPlacing(Test test)
{
    for (const bool vectorUnits : {true, false}) {
        if (!useVectorUnits(vectorUnits))
            continue;
        check::Row named(vectorUnits ? "vector units" : "portable");
        test();
    }
    useVectorUnits(true);
}

// What decoding a block gives: its text, or nothing when it is refused.
std::optional<std::u16string> tryDecode(const std::u16string& block, BlockLayouts& layouts)
{
    try {
        return decode(block, layouts);
    } catch (const CipherError&) {
        return std::nullopt;
    }
}

std::u16string randomPiece(std::mt19937& random, int length)
{
    std::u16string piece;
    for (int i = 0; i < length; ++i)
        piece += static_cast<char16_t>(random() % 0x10000);
    return piece;
}

}  // namespace

TEST_CASE(letterA)
{
    std::vector<int> ranks, thresholds;
    reference::encodeBlock(u"A", 9, &ranks, &thresholds);
    CHECK_EQ(ranks, (std::vector<int>{1, 2, 4, 3}));
    CHECK_EQ(thresholds, (std::vector<int>{2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
    for (int interleave : {9, 37, 68, 108}) {
        BlockLayouts layouts(interleave);
        const std::string block = encode(u"A", layouts);
        CHECK_EQ(dataDigits(block, 4, interleave), std::string("0401020403020303030404040404040404040404"));
        CHECK_EQ(block.substr(0, 2), std::string("04"));
        CHECK_EQ(decode(widen(block), layouts), std::u16string(u"A"));
    }
}

TEST_CASE(firstPassPutsFillerAfterSecondDigitOfEachGroup)
{
    // 40 data digits and interval 9: the first pass has the marks 0, 9, 18,
    // 27, 36 and puts the filler digits 2, 0, 2, 1, 2 right after the data
    // digits at places 1, 10, 19, 28 and 37.
    std::vector<char> data(40, 'd');
    std::vector<char> filler = {'2', '0', '2', '1', '2'};
    reference::insertFiller(data, filler, 9);
    CHECK_EQ(std::string(data.begin(), data.end()), std::string("dd2ddddddddd0ddddddddd2ddddddddd1ddddddddd2dd"));
}

TEST_CASE(piecesAbAndU1111)
{
    std::vector<int> ranks, thresholds;
    reference::encodeBlock(u"Ab", 9, &ranks, &thresholds);
    CHECK_EQ(ranks, (std::vector<int>{1, 2, 7, 5, 3, 4, 8, 6}));
    CHECK_EQ(thresholds, (std::vector<int>{4, 5, 6, 6, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}));
    reference::encodeBlock(u"\u1111", 9, &ranks, &thresholds);
    CHECK_EQ(ranks, (std::vector<int>{1, 2, 3, 4}));
    CHECK_EQ(thresholds[0], 0);
    for (int v = 1; v < 16; ++v)
        CHECK_EQ(thresholds[static_cast<std::size_t>(v)], 4);
    BlockLayouts layouts(20);
    CHECK_EQ(decode(widen(encode(u"Ab", layouts)), layouts), std::u16string(u"Ab"));
    CHECK_EQ(decode(widen(encode(u"\u1111", layouts)), layouts), std::u16string(u"\u1111"));
    const std::u16string nul(1, u'\0');
    CHECK_EQ(decode(widen(encode(nul, layouts)), layouts), nul);
}

// The filler places that the codec computes once per count field equal
// the literal placeholder passes, for every interval and count field.
TEST_CASE(layoutTablesEqualLiteralPasses)
{
    for (int interleave = 9; interleave <= 108; ++interleave) {
        BlockLayouts layouts(interleave);
        for (int h = 0; h <= maxCountField; ++h) {
            const BlockLayout& layout = layouts.forCount(h);
            const std::vector<bool> computed = fillerPlacesOf(layout);
            check::Row named("interleave " + std::to_string(interleave) + ", count " + std::to_string(h));
            CHECK(computed == reference::fillerPlaces(h, interleave));
        }
    }
}

// Digit for digit the same as the literal encoder, and back, for every
// interval and piece length, forwards and last digit first, with the digits
// placed by the processor's vector units (where it has them) and without.
TEST_CASE(everyIntervalAndLength)
{
    for (const bool vectorUnits : {true, false}) {
        if (!useVectorUnits(vectorUnits))
            continue;
        std::mt19937 random(12345);
        for (int interleave = 9; interleave <= 108; ++interleave) {
            BlockLayouts layouts(interleave);
            for (int length = 1; length <= maxPieceLength; ++length) {
                const std::u16string piece = randomPiece(random, length);
                const std::string block = encode(piece, layouts);
                check::Row named("interleave " + std::to_string(interleave) + ", length " + std::to_string(length) +
                                 (vectorUnits ? ", vector units" : ", portable"));
                const std::string expected = reference::encodeBlock(piece, interleave);
                CHECK_EQ(block, expected);
                CHECK_EQ(decode(widen(block), layouts), piece);

                std::string reversed(blockDigits, '?');
                encryptBlockReversed(piece, layouts, reversed.data());
                CHECK_EQ(reversed, std::string(expected.rbegin(), expected.rend()));
                std::u16string text;
                decryptBlockReversed(reinterpret_cast<const unsigned char*>(reversed.data()), layouts, text);
                CHECK_EQ(text, piece);
            }
        }
    }
    useVectorUnits(true);
}

TEST_CASE(sizesOfTheLongestAndShortestPieces)
{
    BlockLayouts layouts(9);
    const std::string longest = encode(u"abcdefghijklmnopqr", layouts);
    CHECK_EQ(longest.substr(0, 2), std::string("72"));
    CHECK_EQ(dataDigits(longest, 72, 9).size(), std::size_t(176));
    const std::vector<bool> longestFillers = fillerPlacesOf(layouts.forCount(72));
    const std::vector<bool> shortestFillers = fillerPlacesOf(layouts.forCount(4));
    CHECK_EQ(std::count(longestFillers.begin(), longestFillers.end(), true), 24);
    CHECK_EQ(std::count(shortestFillers.begin(), shortestFillers.end(), true), 160);
}

TEST_CASE(fillerPlacesAreNeverExamined)
{
    withEachPlacing([] {
        BlockLayouts layouts(31);
        const std::u16string piece = u"漢字とカナ";
        std::u16string block = widen(encode(piece, layouts));
        const BlockLayout& layout = layouts.forCount(static_cast<int>(piece.size()) * 4);
        const std::vector<bool> filler = fillerPlacesOf(layout);
        for (int place = 0; place < blockDigits; ++place)
            if (filler[static_cast<std::size_t>(place)])
                block[static_cast<std::size_t>(place)] = u'x';
        CHECK_EQ(decode(block, layouts), piece);
    });
}

TEST_CASE(refusesDamagedBlocks)
{
    withEachPlacing([] {
        struct Row {
            const char* name;
            int place;             // data digit (after the count field) written over; -1: none
            std::u16string count;  // written over places 0 and 1; empty: none
            char16_t character;
            // Anything but a digit is damage; digits in the right places that
            // make no sense are what another key gives.
            CipherError::Kind kind;
        };
        using enum CipherError::Kind;
        const Row rows[] = {
            {"count field not a number", -1, u"4a", 0, Damaged},
            {"count field above 84", -1, u"85", 0, NotThisKey},
            {"count field 0", -1, u"00", 0, NotThisKey},
            {"count field not a multiple of 4", -1, u"06", 0, NotThisKey},
            {"letter at a data place", 2, u"", u'x', Damaged},
            {"full-width digit at a data place", 3, u"", u'５', Damaged},
        };
        for (const Row& row : rows) {
            check::Row named(row.name);
            BlockLayouts layouts(9);
            std::u16string block = widen(encode(u"AB", layouts));
            if (!row.count.empty()) {
                block[0] = row.count[0];
                block[1] = row.count[1];
            }
            if (row.place >= 0)
                block[layouts.forCount(8).dataPlaces[static_cast<std::size_t>(row.place)]] = row.character;
            CHECK_THROWS(CipherError, decode(block, layouts));
            try {
                decode(block, layouts);
            } catch (const CipherError& error) {
                CHECK(error.kind() == row.kind);
            }
        }
    });
}

TEST_CASE(refusesRankInNoInterval)
{
    withEachPlacing([] {
        BlockLayouts layouts(9);
        std::u16string block = widen(encode(u"A", layouts));
        const auto& places = layouts.forCount(4).dataPlaces;
        // The first rank becomes 09, above t15 = 4.
        block[places[2]] = u'0';
        block[places[3]] = u'9';
        CHECK_THROWS(CipherError, decode(block, layouts));
    });
}

// Blocks with one to three places changed (to another digit, now and then
// to a letter), count fields and tables that no encoder makes among them:
// the vector units and the portable code give the same text or both refuse.
TEST_CASE(vectorAndPortableDecodingAgree)
{
    if (!useVectorUnits(true))
        return;  // nothing to compare with
    std::mt19937 random(7);
    for (int round = 0; round < 5000; ++round) {
        BlockLayouts layouts(9 + static_cast<int>(random() % 100));
        std::u16string block = widen(encode(randomPiece(random, 1 + static_cast<int>(random() % 18)), layouts));
        for (unsigned changes = 1 + random() % 3; changes > 0; --changes)
            block[random() % blockDigits] = random() % 10 == 0 ? u'x' : static_cast<char16_t>(u'0' + random() % 10);
        const auto byVectorUnits = tryDecode(block, layouts);
        useVectorUnits(false);
        const auto portably = tryDecode(block, layouts);
        useVectorUnits(true);
        check::Row named("round " + std::to_string(round));
        CHECK(byVectorUnits == portably);
    }
}

CHECK_MAIN("tst_block_codec")

// Blocks made by version 1.0.0, kept as literals: every stored file depends
// on exactly these digits, so a change to the layout or the interleave fails
// here even where the reference above changed with it.
TEST_CASE(storedBlocksOfVersion1)
{
    struct Row {
        const char* name;
        std::u16string piece;
        int interleave;
        const char* block;
    };
    const Row rows[] = {
        {"letter A, interval 18", u"A", 18,
         "04494851736630742475391998702747261620055150055248056442008933490368237103473361702186366460283139374509"
         "238548096502745440724626077480490784581906842238028449533053044237058964423705896442370599894926"},
        {"18 code units with kana, kanji and a surrogate pair, interval 67", u"日本語テキスト、\U00020BB7と012345x", 67,
         "72895929984643704447502564536058712801654829026167300362593104665432059076924396189585412669726351330749"
         "560809341011123524131436271516373891791863994231992004084521225257222427404245495257596163666971"},
    };
    for (const Row& row : rows) {
        check::Row named(row.name);
        BlockLayouts layouts(row.interleave);
        CHECK_EQ(encode(row.piece, layouts), std::string(row.block));
        CHECK_EQ(decode(widen(row.block), layouts), row.piece);
    }
}
