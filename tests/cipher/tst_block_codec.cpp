#include "cipher/block_codec.h"
#include "cipher/cipher_error.h"
#include "reference_codec.h"

#include <QRandomGenerator>
#include <QTest>

using namespace zelm::cipher;

namespace {

std::string encode(const std::u16string& piece, BlockLayouts& layouts)
{
    std::string block(blockDigits, '?');
    enc::main(piece, layouts, block.data());
    return block;
}

std::u16string decode(const std::u16string& block, BlockLayouts& layouts)
{
    std::u16string text;
    dec::main(block, layouts, text);
    return text;
}

std::u16string widen(const std::string& digits)
{
    return std::u16string(digits.begin(), digits.end());
}

// The data digits of a block, filler places removed.
std::string dataDigits(const std::string& block, int countField, int tobisu)
{
    const auto filler = reference::fillerPlaces(countField, tobisu);
    std::string data;
    for (int i = 0; i < blockDigits; ++i)
        if (!filler[static_cast<std::size_t>(i)])
            data += block[static_cast<std::size_t>(i)];
    return data;
}

std::u16string randomPiece(QRandomGenerator& random, int length)
{
    std::u16string piece;
    for (int i = 0; i < length; ++i)
        piece += static_cast<char16_t>(random.bounded(0x10000));
    return piece;
}

}  // namespace

class TestBlockCodec : public QObject {
    Q_OBJECT
private slots:
    void letterA()
    {
        std::vector<int> ranks, thresholds;
        reference::encodeBlock(u"A", 9, &ranks, &thresholds);
        QCOMPARE(ranks, (std::vector<int>{1, 2, 4, 3}));
        QCOMPARE(thresholds, (std::vector<int>{2, 3, 3, 3, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4}));
        for (int tobisu : {9, 37, 68, 108}) {
            BlockLayouts layouts(tobisu);
            const std::string block = encode(u"A", layouts);
            QCOMPARE(dataDigits(block, 4, tobisu), std::string("0401020403020303030404040404040404040404"));
            QCOMPARE(block.substr(0, 2), std::string("04"));
            QCOMPARE(decode(widen(block), layouts), std::u16string(u"A"));
        }
    }

    void firstPassPutsFillerAfterSecondDigitOfEachGroup()
    {
        // 40 data digits and interval 9: the first pass has the marks 0, 9, 18,
        // 27, 36 and puts the filler digits 2, 0, 2, 1, 2 right after the data
        // digits at places 1, 10, 19, 28 and 37.
        std::vector<char> data(40, 'd');
        std::vector<char> filler = {'2', '0', '2', '1', '2'};
        reference::interleave(data, filler, 9);
        QCOMPARE(std::string(data.begin(), data.end()),
                 std::string("dd2ddddddddd0ddddddddd2ddddddddd1ddddddddd2dd"));
    }

    void piecesAbAndU1111()
    {
        std::vector<int> ranks, thresholds;
        reference::encodeBlock(u"Ab", 9, &ranks, &thresholds);
        QCOMPARE(ranks, (std::vector<int>{1, 2, 7, 5, 3, 4, 8, 6}));
        QCOMPARE(thresholds, (std::vector<int>{4, 5, 6, 6, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8, 8}));
        reference::encodeBlock(u"\u1111", 9, &ranks, &thresholds);
        QCOMPARE(ranks, (std::vector<int>{1, 2, 3, 4}));
        QCOMPARE(thresholds[0], 0);
        for (int v = 1; v < 16; ++v)
            QCOMPARE(thresholds[static_cast<std::size_t>(v)], 4);
        BlockLayouts layouts(20);
        QCOMPARE(decode(widen(encode(u"Ab", layouts)), layouts), std::u16string(u"Ab"));
        QCOMPARE(decode(widen(encode(u"\u1111", layouts)), layouts), std::u16string(u"\u1111"));
        const std::u16string nul(1, u'\0');
        QCOMPARE(decode(widen(encode(nul, layouts)), layouts), nul);
    }

    // The filler places that the codec computes once per count field equal
    // the literal placeholder passes, for every interval and count field.
    void layoutTablesEqualLiteralPasses()
    {
        for (int tobisu = 9; tobisu <= 108; ++tobisu) {
            BlockLayouts layouts(tobisu);
            for (int h = 0; h <= maxCountField; ++h) {
                const auto expected = reference::fillerPlaces(h, tobisu);
                const BlockLayout& layout = layouts.forCount(h);
                for (int place = 0; place < blockDigits; ++place) {
                    if (layout.isFiller[static_cast<std::size_t>(place)] != expected[static_cast<std::size_t>(place)])
                        QFAIL(qPrintable(QStringLiteral("tobisu %1, count %2, place %3").arg(tobisu).arg(h).arg(place)));
                }
            }
        }
    }

    // Digit for digit the same as the literal encoder, and back, for every
    // interval and piece length.
    void everyIntervalAndLength()
    {
        QRandomGenerator random(12345);
        for (int tobisu = 9; tobisu <= 108; ++tobisu) {
            BlockLayouts layouts(tobisu);
            for (int length = 1; length <= maxPieceLength; ++length) {
                const std::u16string piece = randomPiece(random, length);
                const std::string block = encode(piece, layouts);
                if (block != reference::encodeBlock(piece, tobisu))
                    QFAIL(qPrintable(QStringLiteral("tobisu %1, length %2").arg(tobisu).arg(length)));
                if (decode(widen(block), layouts) != piece)
                    QFAIL(qPrintable(QStringLiteral("round trip: tobisu %1, length %2").arg(tobisu).arg(length)));
            }
        }
    }

    void sizesOfTheLongestAndShortestPieces()
    {
        BlockLayouts layouts(9);
        const std::string longest = encode(u"abcdefghijklmnopqr", layouts);
        QCOMPARE(longest.substr(0, 2), std::string("72"));
        QCOMPARE(dataDigits(longest, 72, 9).size(), std::size_t(176));
        QCOMPARE(std::count(layouts.forCount(72).isFiller.begin(), layouts.forCount(72).isFiller.end(), true), 24);
        QCOMPARE(std::count(layouts.forCount(4).isFiller.begin(), layouts.forCount(4).isFiller.end(), true), 160);
    }

    void fillerPlacesAreNeverExamined()
    {
        BlockLayouts layouts(31);
        const std::u16string piece = u"漢字とカナ";
        std::u16string block = widen(encode(piece, layouts));
        const BlockLayout& layout = layouts.forCount(static_cast<int>(piece.size()) * 4);
        for (int place = 0; place < blockDigits; ++place)
            if (layout.isFiller[static_cast<std::size_t>(place)])
                block[static_cast<std::size_t>(place)] = u'x';
        QCOMPARE(decode(block, layouts), piece);
    }

    void refusesDamagedBlocks_data()
    {
        QTest::addColumn<int>("place");     // -1: none
        QTest::addColumn<QString>("count");  // the count field written over places 0 and 1
        QTest::addColumn<QChar>("character");
        QTest::newRow("count field not a number") << -1 << "4a" << QChar();
        QTest::newRow("count field above 84") << -1 << "85" << QChar();
        QTest::newRow("count field 0") << -1 << "00" << QChar();
        QTest::newRow("count field not a multiple of 4") << -1 << "06" << QChar();
        QTest::newRow("letter at a data place") << 2 << "" << QChar(u'x');
        QTest::newRow("full-width digit at a data place") << 3 << "" << QChar(u'５');
    }
    void refusesDamagedBlocks()
    {
        QFETCH(int, place);
        QFETCH(QString, count);
        QFETCH(QChar, character);
        BlockLayouts layouts(9);
        std::u16string block = widen(encode(u"AB", layouts));
        if (!count.isEmpty()) {
            block[0] = count[0].unicode();
            block[1] = count[1].unicode();
        }
        if (place >= 0)  // data digit `place` (after the count field)
            block[layouts.forCount(8).dataPlaces[static_cast<std::size_t>(place)]] = character.unicode();
        QVERIFY_THROWS_EXCEPTION(CipherError, decode(block, layouts));
    }

    void refusesRankInNoInterval()
    {
        BlockLayouts layouts(9);
        std::u16string block = widen(encode(u"A", layouts));
        const auto& places = layouts.forCount(4).dataPlaces;
        // The first rank becomes 09, above t15 = 4.
        block[places[2]] = u'0';
        block[places[3]] = u'9';
        QVERIFY_THROWS_EXCEPTION(CipherError, decode(block, layouts));
    }
};

QTEST_APPLESS_MAIN(TestBlockCodec)
#include "tst_block_codec.moc"
