#include "cipher/block_codec.h"
#include "cipher/cipher_error.h"
#include "cipher/unit_codec.h"

#include <QRandomGenerator>
#include <QTest>
#include <algorithm>

using namespace zelm::cipher;

namespace {

// A random text of `length` UTF-16 code units, with surrogate pairs among them.
QString randomText(QRandomGenerator& random, int length)
{
    QString text;
    while (text.size() < length) {
        if (length - text.size() >= 2 && random.bounded(5) == 0) {
            const char32_t cp = 0x10000 + random.bounded(0x100000);
            text += QChar(QChar::highSurrogate(cp));
            text += QChar(QChar::lowSurrogate(cp));
        } else {
            char16_t c;
            do
                c = static_cast<char16_t>(random.bounded(0x10000));
            while (QChar::isSurrogate(c));
            text += QChar(c);
        }
    }
    return text;
}

// S: the blocks of the pieces joined, before rotation and reversal.
// The tests hold texts as Qt strings; the cipher takes and gives standard ones.
std::u16string_view utf16(QStringView text)
{
    return {text.utf16(), static_cast<std::size_t>(text.size())};
}

QByteArray encryptUnit(QStringView unit, Cipher& cipher)
{
    const std::string digits = enc::encryptUnit(utf16(unit), cipher);
    return QByteArray(digits.data(), static_cast<qsizetype>(digits.size()));
}

std::optional<QByteArray> encryptBudgeted(QStringView unit, Cipher& cipher, CharBudget& aacnt)
{
    const auto digits = enc::loop(utf16(unit), cipher, aacnt);
    if (!digits)
        return std::nullopt;
    return QByteArray(digits->data(), static_cast<qsizetype>(digits->size()));
}

QString decryptUnit(QStringView digits, Cipher& cipher)
{
    const std::u16string text = dec::loop(utf16(digits), cipher);
    return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

QByteArray joinedBlocks(const QString& unit, Cipher& cipher)
{
    QByteArray joined;
    for (qsizetype at = 0; at < unit.size(); at += maxPieceLength) {
        const QString piece = unit.mid(at, maxPieceLength);
        char block[blockDigits];
        enc::main(std::u16string_view(reinterpret_cast<const char16_t*>(piece.utf16()), static_cast<std::size_t>(piece.size())),
                  cipher.layouts(), block);
        joined.append(block, blockDigits);
    }
    return joined;
}

QByteArray reversed(QByteArray bytes)
{
    std::reverse(bytes.begin(), bytes.end());
    return bytes;
}

}  // namespace

class TestUnitCodec : public QObject {
    Q_OBJECT
private slots:
    void lengthsGiveBlocks_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("digits");
        QTest::newRow("1") << 1 << 200;
        QTest::newRow("18") << 18 << 200;
        QTest::newRow("19") << 19 << 400;
        QTest::newRow("36") << 36 << 400;
        QTest::newRow("8000") << 8000 << 89000;
    }
    void lengthsGiveBlocks()
    {
        QFETCH(int, length);
        QFETCH(int, digits);
        QRandomGenerator random(static_cast<quint32>(length));
        for (int rtnum : {0, 1, 199, 200, 573, 959, 999}) {
            Cipher cipher({9 + length % 100, rtnum});
            const QString unit = randomText(random, length);
            const QByteArray encrypted = encryptUnit(unit, cipher);
            QCOMPARE(encrypted.size(), digits);
            QVERIFY(std::all_of(encrypted.begin(), encrypted.end(), [](char c) { return c >= '0' && c <= '9'; }));
            QCOMPARE(decryptUnit(QString::fromLatin1(encrypted), cipher), unit);
        }
    }

    void roundTripsForEveryRotation()
    {
        QRandomGenerator random(7);
        for (int rtnum = 0; rtnum <= 999; ++rtnum) {
            Cipher cipher({9 + rtnum % 100, rtnum});
            const QString unit = randomText(random, 1 + random.bounded(60));
            if (decryptUnit(QString::fromLatin1(encryptUnit(unit, cipher)), cipher) != unit)
                QFAIL(qPrintable(QStringLiteral("rtnum %1").arg(rtnum)));
        }
    }

    void surrogatePairSplitAcrossBlocks()
    {
        Cipher cipher({40, 321});
        // 17 letters, then 𠮷: its high half ends the first piece, its low half starts the second.
        const QString unit = QStringLiteral("abcdefghijklmnopq") + QString::fromUcs4(U"\U00020BB7") + QStringLiteral("x");
        QCOMPARE(unit.size(), 20);
        const QByteArray encrypted = encryptUnit(unit, cipher);
        QCOMPARE(encrypted.size(), 400);
        QCOMPARE(decryptUnit(QString::fromLatin1(encrypted), cipher), unit);
    }

    void rotationOffsetIsRtnumModuloLength_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("rtnum");
        QTest::addColumn<int>("offset");
        QTest::newRow("rtnum 0: S reversed") << 5 << 0 << 0;
        QTest::newRow("one block: multiple of 200") << 5 << 600 << 0;
        QTest::newRow("one block: rtnum mod 200") << 5 << 573 << 173;
        QTest::newRow("two blocks") << 30 << 959 << 159;
        QTest::newRow("five blocks: rtnum itself") << 90 << 959 << 959;
    }
    void rotationOffsetIsRtnumModuloLength()
    {
        QFETCH(int, length);
        QFETCH(int, rtnum);
        QFETCH(int, offset);
        Cipher cipher({23, rtnum});
        const QString unit = QString(length, QChar(u'あ'));
        const QByteArray joined = joinedBlocks(unit, cipher);
        const qsizetype l = joined.size();
        const QByteArray expected = reversed(joined.left(l - offset)) + reversed(joined.right(offset));
        QCOMPARE(encryptUnit(unit, cipher), expected);
    }

    void letterAEndsInItsCountField()
    {
        // vw = 0: the unit digit string is the block reversed, ending in 4 and 0.
        Cipher cipher({9, 0});
        const QByteArray encrypted = encryptUnit(u"A", cipher);
        QVERIFY(encrypted.endsWith("40"));
        // 1 <= vw <= 199: first character at place 199 - vw of the block, last at 200 - vw.
        Cipher rotated({9, 57});
        const QByteArray block = joinedBlocks(QStringLiteral("A"), rotated);
        const QByteArray digits = encryptUnit(u"A", rotated);
        QCOMPARE(digits.front(), block.at(199 - 57));
        QCOMPARE(digits.back(), block.at(200 - 57));
    }

    void budget()
    {
        Cipher cipher({9, 100});
        CharBudget aacnt;
        QVERIFY(encryptBudgeted(QString(5000, u'a'), cipher, aacnt).has_value());
        QVERIFY(encryptBudgeted(QString(3000, u'b'), cipher, aacnt).has_value());
        QCOMPARE(aacnt.used(), 8000);
        QVERIFY(!encryptBudgeted(QStringLiteral("c"), cipher, aacnt).has_value());

        CharBudget split;
        QVERIFY(encryptBudgeted(QString(4000, u'a'), cipher, split).has_value());
        QVERIFY(!encryptBudgeted(QString(4001, u'b'), cipher, split).has_value());

        CharBudget nextFile;  // every file starts at 0
        QVERIFY(encryptBudgeted(QString(6000, u'a'), cipher, nextFile).has_value());
        // A character above U+FFFF counts as two.
        CharBudget wide;
        QVERIFY(!encryptBudgeted(QString(7999, u'a') + QString::fromUcs4(U"\U0001F600"), cipher, wide).has_value());
    }

    void refusesDamagedStrings_data()
    {
        QTest::addColumn<QString>("digits");
        const QString good = QString::fromLatin1(encryptUnit(u"hello", *std::make_unique<Cipher>(KeyParams{30, 400})));
        QTest::newRow("empty") << QString();
        QTest::newRow("150 digits") << QString(150, u'1');
        QTest::newRow("a line end appended") << good + u'\n';
        QTest::newRow("a digit deleted") << good.left(199);
        QTest::newRow("201 characters") << good + u'0';
    }
    void refusesDamagedStrings()
    {
        QFETCH(QString, digits);
        Cipher cipher({30, 400});
        QVERIFY_THROWS_EXCEPTION(CipherError, decryptUnit(digits, cipher));
    }

    void refusesLoneSurrogate()
    {
        Cipher cipher({30, 0});
        const QString lone(1, QChar(QChar::highSurrogate(0x1F600)));
        const QByteArray digits = encryptUnit(lone, cipher);  // a high half with nothing after it
        QVERIFY_THROWS_EXCEPTION(CipherError, decryptUnit(QString::fromLatin1(digits), cipher));
    }

    void wrongKeyDoesNotGiveTheText()
    {
        Cipher mine({20, 300});
        Cipher other({21, 300});
        const QString unit = QStringLiteral("秘密のメモ");
        const QString digits = QString::fromLatin1(encryptUnit(unit, mine));
        try {
            QVERIFY(decryptUnit(digits, other) != unit);
        } catch (const CipherError&) {
        }
    }
};

QTEST_APPLESS_MAIN(TestUnitCodec)
#include "tst_unit_codec.moc"
