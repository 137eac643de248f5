#include "check.h"
#include "cipher/block_codec.h"
#include "cipher/cipher_error.h"
#include "cipher/unit_codec.h"
#include "forward_block.h"

#include <algorithm>
#include <random>

using namespace zelm::cipher;

namespace {

// A random text of `length` UTF-16 code units, with surrogate pairs among them.
std::u16string randomText(std::mt19937& random, std::size_t length)
{
    std::u16string text;
    while (text.size() < length) {
        // A pair needs two free places, so the text ends at exactly `length` units and never on
        // half a pair. A length of 1 therefore gives a single ordinary unit.
        if (length - text.size() >= 2 && random() % 5 == 0) {
            const char32_t cp = 0x10000 + random() % 0x100000;
            text += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            text += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            // Surrogate values are drawn again: a lone half encrypts, but decryptUnit throws on
            // it, which would break the round trips.
            char16_t c;
            do
                c = static_cast<char16_t>(random() % 0x10000);
            while (c >= 0xD800 && c <= 0xDFFF);
            text += c;
        }
    }
    return text;
}

std::u16string widen(const std::string& digits)
{
    return std::u16string(digits.begin(), digits.end());
}

std::u16string decryptAsUtf16(const std::string& digits, Cipher& cipher)
{
    return decryptUnit(widen(digits), cipher);
}

// S: the blocks of the pieces joined, before rotation and reversal.
std::string joinedBlocks(const std::u16string& unit, Cipher& cipher)
{
    std::string joined;
    for (std::size_t at = 0; at < unit.size(); at += maxPieceLength) {
        char block[blockDigits];
        test::encryptBlock(std::u16string_view(unit).substr(at, maxPieceLength), cipher.layouts(), block);
        joined.append(block, blockDigits);
    }
    return joined;
}

std::string reversed(std::string text)
{
    std::reverse(text.begin(), text.end());
    return text;
}

bool allDigits(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TEST_CASE(lengthsGiveBlocks)
{
    struct Row {
        std::size_t length;
        std::size_t digits;
    };
    // The digit count is 200 times the length divided by 18, rounded up: 18 fits one block, 19
    // needs two, and 8000 needs 445, hence 89000.
    const Row rows[] = {{1, 200}, {18, 200}, {19, 400}, {36, 400}, {8000, 89000}};
    for (const Row& row : rows) {
        std::mt19937 random(static_cast<unsigned>(row.length));
        // For a one-block unit, 199 is the largest real shift and 200 comes back to no shift; the
        // larger values wrap differently as the number of blocks grows.
        for (int rotation : {0, 1, 199, 200, 573, 959, 999}) {
            check::Row named("length " + std::to_string(row.length) + ", rotation " + std::to_string(rotation));
            Cipher cipher({9 + static_cast<int>(row.length % 100), rotation});
            const std::u16string unit = randomText(random, row.length);
            const std::string encrypted = encryptUnit(unit, cipher);
            CHECK_EQ(encrypted.size(), row.digits);
            CHECK(allDigits(encrypted));
            CHECK_EQ(decryptAsUtf16(encrypted, cipher), unit);
            CHECK_EQ(decryptUnit(std::string_view(encrypted), cipher), unit);  // the same digits held as bytes
        }
    }
}

TEST_CASE(roundTripsForEveryRotation)
{
    std::mt19937 random(7);
    for (int rotation = 0; rotation <= 999; ++rotation) {
        check::Row named("rotation " + std::to_string(rotation));
        // The interleave runs from 9 to 108, the range deriveKeyParams gives for the digits 00 to
        // 99, so each value meets ten rotations.
        Cipher cipher({9 + rotation % 100, rotation});
        const std::u16string unit = randomText(random, 1 + random() % 60);
        CHECK_EQ(decryptAsUtf16(encryptUnit(unit, cipher), cipher), unit);
    }
}

TEST_CASE(surrogatePairSplitAcrossBlocks)
{
    // Pieces are cut by code unit, not by character, so a pair may be divided. Decryption has to
    // join the pieces before it judges surrogates, or this valid text would be refused.
    Cipher cipher({40, 321});
    // 17 letters, then 𠮷: its high half ends the first piece, its low half starts the second.
    const std::u16string unit = u"abcdefghijklmnopq\U00020BB7x";
    CHECK_EQ(unit.size(), std::size_t(20));
    const std::string encrypted = encryptUnit(unit, cipher);
    CHECK_EQ(encrypted.size(), std::size_t(400));
    CHECK_EQ(decryptAsUtf16(encrypted, cipher), unit);
}

// The worked example of the format: the unit digit string is S's first L - shift
// digits reversed, then its last shift digits reversed.
TEST_CASE(rotationOffsetIsRtnumModuloLength)
{
    struct Row {
        const char* name;
        std::size_t length;
        int rotation;
        std::size_t offset;
    };
    // The offset is the rotation modulo the length of S, not modulo 200: 959 leaves 159 for 400
    // digits, but stays 959 for the 1000 digits of five blocks.
    const Row rows[] = {
        {"rotation 0: S reversed", 5, 0, 0},
        {"one block: multiple of 200", 5, 600, 0},
        {"one block: rotation mod 200", 5, 573, 173},
        {"two blocks", 30, 959, 159},
        {"five blocks: rotation itself", 90, 959, 959},
    };
    for (const Row& row : rows) {
        check::Row named(row.name);
        Cipher cipher({23, row.rotation});
        const std::u16string unit(row.length, u'あ');
        const std::string joined = joinedBlocks(unit, cipher);
        const std::size_t l = joined.size();
        // With 200 digits and offset 173, the first 27 digits of S are reversed, then the last
        // 173. An offset of 0 leaves the second part empty, so S is simply reversed.
        const std::string expected =
            reversed(joined.substr(0, l - row.offset)) + reversed(joined.substr(l - row.offset));
        CHECK_EQ(encryptUnit(unit, cipher), expected);
    }
}

TEST_CASE(letterAEndsInItsCountField)
{
    // shift = 0: the unit digit string is the block reversed, ending in 4 and 0.
    Cipher cipher({9, 0});
    const std::string encrypted = encryptUnit(u"A", cipher);
    CHECK_EQ(encrypted.substr(encrypted.size() - 2), std::string("40"));
    // 1 <= shift <= 199: first character at place 199 - shift of the block, last at 200 - shift.
    Cipher rotated({9, 57});
    // With shift 57 the leading part is places 0 to 142 and the trailing part 143 to 199. Each is
    // reversed, so the string opens with place 142 and closes with place 143.
    const std::string block = joinedBlocks(u"A", rotated);
    const std::string digits = encryptUnit(u"A", rotated);
    CHECK_EQ(digits.front(), block.at(199 - 57));
    CHECK_EQ(digits.back(), block.at(200 - 57));
}

TEST_CASE(budget)
{
    // The limit is inclusive: 5000 + 3000 reaches 8000 and passes, and one more character is
    // refused. Refusal is an empty result, not an exception.
    Cipher cipher({9, 100});
    CharBudget budget;
    CHECK(encryptUnit(std::u16string(5000, u'a'), cipher, budget).has_value());
    CHECK(encryptUnit(std::u16string(3000, u'b'), cipher, budget).has_value());
    CHECK_EQ(budget.used(), std::size_t(8000));
    CHECK(!encryptUnit(u"c", cipher, budget).has_value());

    // 4000 + 4001 is one over, so the second unit is refused as a whole even though most of it
    // would fit.
    CharBudget split;
    CHECK(encryptUnit(std::u16string(4000, u'a'), cipher, split).has_value());
    CHECK(!encryptUnit(std::u16string(4001, u'b'), cipher, split).has_value());

    CharBudget nextFile;  // every file starts at 0
    CHECK(encryptUnit(std::u16string(6000, u'a'), cipher, nextFile).has_value());
    // A character above U+FFFF counts as one, though it travels as two code units.
    std::u16string wideUnit;
    // 4000 pairs and 4000 letters are 12000 code units but 8000 characters, so a budget that
    // counted units would refuse this text.
    for (int i = 0; i < 4000; ++i)
        wideUnit += u"\U00020BB7";
    wideUnit += std::u16string(4000, u'a');
    CharBudget wide;
    const auto wideDigits = encryptUnit(wideUnit, cipher, wide);
    CHECK(wideDigits.has_value());
    CHECK_EQ(wide.used(), std::size_t(8000));
    CHECK_EQ(decryptAsUtf16(*wideDigits, cipher), wideUnit);
    CHECK(!encryptUnit(u"a", cipher, wide).has_value());
}

TEST_CASE(refusesDamagedStrings)
{
    Cipher cipher({30, 400});
    const std::string good = encryptUnit(u"hello", cipher);
    struct Row {
        const char* name;
        std::string digits;
    };
    const Row rows[] = {
        {"empty", ""},
        {"150 digits", std::string(150, '1')},
        {"a line end appended", good + '\n'},
        {"a digit deleted", good.substr(0, 199)},
        {"201 characters", good + '0'},
    };
    for (const Row& row : rows) {
        check::Row named(row.name);
        CHECK_THROWS(CipherError, decryptAsUtf16(row.digits, cipher));
        try {
            decryptAsUtf16(row.digits, cipher);
        } catch (const CipherError& error) {
            CHECK(error.kind() == CipherError::Kind::Damaged);
        }
    }
}

// Whole blocks of digits that another key made are never called damaged:
// whatever the other key's interleave and rotation, a refusal says the key
// does not fit.
TEST_CASE(anotherKeysDigitsAreNotCalledDamaged)
{
    Cipher mine({20, 300});
    int refused = 0;
    for (int interleave = 9; interleave < 40; ++interleave) {
        Cipher other({interleave, 123});
        const std::string digits = encryptUnit(u"別の PC で暗号化した、十八文字を超える長さの文です。", other);
        try {
            decryptAsUtf16(digits, mine);
        } catch (const CipherError& error) {
            ++refused;
            CHECK(error.kind() == CipherError::Kind::NotThisKey);
        }
    }
    CHECK(refused > 0);
}

TEST_CASE(refusesLoneSurrogate)
{
    // The encrypting side takes the lone half without complaint; the check is made on decryption,
    // after the digits have been turned back into text.
    Cipher cipher({30, 0});
    const std::string digits = encryptUnit(u"\xD83D", cipher);  // a high half with nothing after it
    CHECK_THROWS(CipherError, decryptAsUtf16(digits, cipher));
}

TEST_CASE(wrongKeyDoesNotGiveTheText)
{
    Cipher mine({20, 300});
    Cipher other({21, 300});
    const std::u16string unit = u"秘密のメモ";
    const std::string digits = encryptUnit(unit, mine);
    // Both outcomes pass: the wrong interleave may produce digits that decode to other text, or
    // digits that decode to nothing valid and throw. Only getting the original text back is a
    // failure.
    try {
        CHECK(decryptAsUtf16(digits, other) != unit);
    } catch (const CipherError&) {
    }
}

CHECK_MAIN("tst_unit_codec")

// A two-block unit made by version 1.0.0, kept as a literal: it pins the
// pieces of 18, the order of the blocks, the rotation and the reversal.
TEST_CASE(storedUnitOfVersion1)
{
    // A round trip still passes if both directions change together, so only a literal shows that
    // stored data stays readable. The text has 21 code units, giving pieces of 18 and 3 and 400
    // digits; rotation 407 then shifts by 7.
    const std::u16string unit = u"暗号化の試験: 19文字を超える単位です。";
    const std::string stored =
        "2416115221122468516324169528517279015710176109130071542698104368950433898053654053749053744091950648406683"
        "0099884290075223541826936809742730847840851951880615190367022732393330458145166778897210796976765626285157"
        "4042739281613199623271398504929376175318266503217283559864581926116215736606305355537416520190961429807060"
        "7150405693234020225146066454836925907441012344102843399417913384952414898276797489";
    Cipher cipher({18, 407});
    CHECK_EQ(encryptUnit(unit, cipher), std::string(stored));
    CHECK_EQ(decryptAsUtf16(stored, cipher), unit);
}
