/*
 * Pins down how zelm::text turns bytes into text and back. A source's bytes first yield a list of
 * encodings to try, strict decoding then accepts or refuses the bytes whole, and line ends are
 * normalised before text is written out again. Most checks are tables: a slot ending in _data
 * fills rows, and the slot of the same name runs once for each row. Expected values are spelled
 * out as bytes or characters or come from Qt's own encoder, and the helpers hold no state between
 * rows.
 */
#include "text/encoding.h"

#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTest>

using namespace zelm::text;

// Lets QTest columns and QFETCH carry the enum. The macro specialises a Qt template, so it stays
// at global scope, outside the namespaces.
Q_DECLARE_METATYPE(zelm::text::Encoding)

namespace {

// The encodings a source is tried in, as words: "" for none (no text), "order"
// for the kind's own order.
QString triedAs(const std::vector<Encoding>& tried, std::span<const Encoding> order)
{
    // The four-iterator form compares lengths too, so a list that is only the beginning of the
    // order does not pass as "order".
    if (std::equal(tried.begin(), tried.end(), order.begin(), order.end()))
        return QStringLiteral("order");
    QStringList names;
    for (Encoding encoding : tried) {
        switch (encoding) {
        case Encoding::Utf16Le: names << QStringLiteral("UTF-16LE"); break;
        case Encoding::Utf16Be: names << QStringLiteral("UTF-16BE"); break;
        case Encoding::Utf32Le: names << QStringLiteral("UTF-32LE"); break;
        case Encoding::Utf32Be: names << QStringLiteral("UTF-32BE"); break;
        // Other encodings show as their enum number, so an unexpected list still reads clearly in
        // a failure message and matches no expected word.
        default: names << QString::number(static_cast<int>(encoding));
        }
    }
    return names.join(u',');
}

// Qt's own UTF-16, without a byte-order mark, so that no expectation goes
// through the code under test.
QByteArray utf16(const QString& text, QStringConverter::Encoding order)
{
    // The byte order is named explicitly, and QStringEncoder writes a mark only when asked to by a
    // flag.
    QStringEncoder encoder(order);
    return encoder.encode(text);
}

// Bytes that look like compressed data: every byte value, no pattern.
QByteArray noise(int size)
{
    // The fixed seed gives the same bytes on each run, and the rows rely on it. Random bytes hold
    // about one NUL in 256, so with another seed a 512-byte sample could have none, and then
    // nothing would mark it as "no text".
    QRandomGenerator random(42);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = static_cast<char>(random.bounded(256));
    return bytes;
}

// Serves both as the list handed to encodingsToTry and as the list that triedAs reports as
// "order", so the two cannot drift apart.
const Encoding textOrder[] = {Encoding::Utf8, Encoding::Cp932, Encoding::ShiftJis};

}  // namespace

class TestEncoding : public QObject {
    Q_OBJECT
private slots:
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QString>("text");  // null: refused
        // A default-constructed QString is null, which differs from an empty one. The test slot
        // tells refusal by isNull(), so a row for empty text would need a non-null empty string.
        const QString refused;
        QTest::newRow("ascii in cp932") << QByteArray("a\\~") << Encoding::Cp932 << QStringLiteral("a\\~");
        QTest::newRow("ascii in shift_jis") << QByteArray("a\\~") << Encoding::ShiftJis << QStringLiteral("a\\~");
        // 0x82 opens a two-byte character in both Japanese encodings and is a continuation byte in
        // UTF-8, so at the end of "ab" it is incomplete in the first two and misplaced in the
        // third.
        QTest::newRow("lone trailing 0x82 cp932") << QByteArray("ab\x82") << Encoding::Cp932 << refused;
        QTest::newRow("lone trailing 0x82 sjis") << QByteArray("ab\x82") << Encoding::ShiftJis << refused;
        QTest::newRow("lone trailing 0x82 utf8") << QByteArray("ab\x82") << Encoding::Utf8 << refused;
        // 0xC3 and 0xA9 are single-byte half-width katakana in CP932, so this UTF-8 text decodes
        // without error. Acceptance by CP932 is no proof of CP932, which makes the order of trying
        // matter.
        QTest::newRow("café in UTF-8 read as cp932")
            << QByteArray("caf\xC3\xA9") << Encoding::Cp932 << QStringLiteral("caf\uFF83\uFF69");
        // Read in pairs, the nine bytes leave 0x88 at the end, a lead byte with no trail byte.
        QTest::newRow("katakana UTF-8 not cp932")
            << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::Cp932 << refused;
        QTest::newRow("katakana UTF-8 not sjis")
            << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::ShiftJis << refused;
        QTest::newRow("katakana UTF-8") << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::Utf8
                                        << QStringLiteral("テスト");
        // The same two bytes give the wave dash here and the full-width tilde in the next row, so
        // the two tables must stay separate.
        QTest::newRow("sjis 81 60") << QByteArray("\x81\x60") << Encoding::ShiftJis << QStringLiteral("\u301C");
        QTest::newRow("cp932 81 60") << QByteArray("\x81\x60") << Encoding::Cp932 << QStringLiteral("\uFF5E");
        QTest::newRow("circled digit not sjis") << QByteArray("\x87\x40") << Encoding::ShiftJis << refused;
        QTest::newRow("circled digit cp932") << QByteArray("\x87\x40") << Encoding::Cp932 << QStringLiteral("\u2460");
        // The first and last codes of the area: 10 lead bytes times 188 trail bytes make 1880
        // characters, from U+E000 to U+E757.
        QTest::newRow("cp932 user-defined area")
            << QByteArray("\xF0\x40\xF9\xFC") << Encoding::Cp932 << QStringLiteral("\uE000\uE757");
        QTest::newRow("cp932 single bytes") << QByteArray("\x80\xA0\xFD\xFE\xFF") << Encoding::Cp932
                                            << QStringLiteral("\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
        // The literal is split because a hex escape takes in every hex digit after it: "\xBFa"
        // would be one oversized escape. Other literals here are split for the same reason.
        QTest::newRow("BOM is not cp932") << QByteArray("\xEF\xBB\xBF"
                                                        "a")
                                          << Encoding::Cp932 << refused;
        QTest::newRow("BOM kept in UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                         "a")
                                           << Encoding::Utf8 << QStringLiteral("\uFEFFa");
        // Strict UTF-8 takes only the shortest form. These bytes would spell U+0000 in two bytes,
        // and the next row spells "/" in three.
        QTest::newRow("overlong 2-byte") << QByteArray("\xC0\x80") << Encoding::Utf8 << refused;
        QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\xAF") << Encoding::Utf8 << refused;
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << Encoding::Utf8 << refused;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << Encoding::Utf8 << refused;
        QTest::newRow("4-byte character")
            << QByteArray("\xF0\xA0\xAE\xB7") << Encoding::Utf8 << QString::fromUcs4(U"\U00020BB7");
        QTest::newRow("cut short") << QByteArray("\xE3\x83") << Encoding::Utf8 << refused;
        // The length is given because a QByteArray built from a bare literal ends at the first
        // NUL. Here it is three units of four bytes: the mark, "a" and U+20BB7.
        QTest::newRow("UTF-32LE, mark kept") << QByteArray("\xFF\xFE\0\0"
                                                           "a\0\0\0"
                                                           "\xB7\x0B\x02\0",
                                                           12)
                                             << Encoding::Utf32Le << QChar(0xFEFF) + QString::fromUcs4(U"a\U00020BB7");
        QTest::newRow("UTF-32BE") << QByteArray("\0\0\x30\x42\0\0\0\n", 8) << Encoding::Utf32Be
                                  << QStringLiteral("あ\n");
        // Read little-endian, this is 0x00110000, the first value past the Unicode range.
        QTest::newRow("UTF-32 above U+10FFFF") << QByteArray("\0\0\x11\0", 4) << Encoding::Utf32Le << refused;
        QTest::newRow("UTF-32 surrogate") << QByteArray("\0\0\xD8\0", 4) << Encoding::Utf32Be << refused;
        QTest::newRow("UTF-32 cut short") << QByteArray("a\0\0", 3) << Encoding::Utf32Le << refused;
    }
    void strictDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(Encoding, encoding);
        QFETCH(QString, text);
        const auto decoded = decodeStrict(bytes, encoding);
        if (text.isNull()) {
            QVERIFY(!decoded.has_value());
        } else {
            // QVERIFY leaves the slot when it fails, so the next line never dereferences an empty
            // result.
            QVERIFY(decoded.has_value());
            QCOMPARE(*decoded, text);
        }
    }

    // Which encodings a source is tried in. A byte-order mark names one alone.
    // Bytes with a NUL are UTF-16 only on evidence: read so, they are text,
    // with NULs as the high bytes of two or more Latin characters (line ends,
    // spaces, ASCII), and these are half the text or the rest is more than
    // ASCII bytes read in pairs. Every other NUL says "no text".
    void encodingsTried_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("tried");
        // Null here, while joining no names may give an empty string. QString's comparison treats
        // the two as equal, unlike the isNull() test in strictDecoding.
        const QString none;
        QTest::newRow("ASCII") << QByteArray("hello\r\n") << "order";
        // A UTF-8 mark leaves the whole order in place, unlike the UTF-16 and UTF-32 marks below.
        QTest::newRow("UTF-8 mark") << QByteArray("\xEF\xBB\xBFmemo") << "order";
        QTest::newRow("UTF-16LE mark") << QByteArray("\xFF\xFE"
                                                     "a\0",
                                                     4)
                                       << "UTF-16LE";
        QTest::newRow("UTF-16BE mark") << QByteArray("\xFE\xFF\0a", 4) << "UTF-16BE";
        // These bytes also begin with the UTF-16LE mark, so the longer mark has to win. Otherwise
        // this would be UTF-16LE text starting with U+0000, which is refused as in the row with a
        // NUL after the mark.
        QTest::newRow("UTF-32LE mark") << QByteArray("\xFF\xFE\0\0"
                                                     "a\0\0\0",
                                                     8)
                                       << "UTF-32LE";
        QTest::newRow("UTF-32BE mark") << QByteArray("\0\0\xFE\xFF\0\0\0a", 8) << "UTF-32BE";
        QTest::newRow("UTF-16 mark, then U+0000") << QByteArray("\xFF\xFE"
                                                                "a\0\0\0b\0",
                                                                8)
                                                  << none;
        QTest::newRow("one NUL in ASCII") << QByteArray("tab\tnul\0bell\x07"
                                                        "end",
                                                        16)
                                          << none;
        // The NULs sit at offsets 100 and 152, both even, so UTF-16BE would read "b" and "d"
        // there. That meets the minimum of two Latin characters, but they are 2 of 100 units and
        // the rest are pairs of ASCII bytes.
        QTest::newRow("two NULs on one side of 200 ASCII bytes")
            << QByteArray(100, 'a') + QByteArray("\0b", 2) + QByteArray(50, 'c') + QByteArray("\0d", 2) +
                   QByteArray(46, 'e')
            << none;
        // In each 16 bytes the NULs are at offsets 3 and 14, so either byte order finds one Latin
        // character in eight units.
        QTest::newRow("a NUL every 8 bytes, on both sides") << QByteArray("abc\0efgh"
                                                                          "ijklmn\0p",
                                                                          16)
                                                                   .repeated(40)
                                                            << none;
        // U+3000 has a NUL as its low byte, so NULs fall on both sides even in true UTF-16. The
        // evidence comes from the high bytes of CR and LF.
        QTest::newRow("UTF-16LE: Japanese, ideographic space, CR LF")
            << utf16("日本語の\u3000テキスト\r\n", QStringConverter::Utf16LE) << "UTF-16LE";
        QTest::newRow("UTF-16BE: ideographic spaces, ASCII, LF")
            << utf16("\u3000\u3000メモ 1\n", QStringConverter::Utf16BE) << "UTF-16BE";
        QTest::newRow("UTF-16LE: English") << utf16("Dear Sir,\r\nthank you.", QStringConverter::Utf16LE) << "UTF-16LE";
        // Each line is 75 Japanese characters and one LF, so Latin characters are 1 unit in 76. A
        // minimum share alone would turn this text away.
        QTest::newRow("UTF-16LE: long Japanese lines, each with its line end")
            << utf16(QStringLiteral("東京都千代田区一丁目の会議室で打ち合わせをします。")
                         .repeated(3)
                         .append(u'\n')
                         .repeated(20),
                     QStringConverter::Utf16LE)
            << "UTF-16LE";
        QTest::newRow("UTF-16BE: three lines of Japanese prose")
            << utf16(QStringLiteral("\u3000吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。\r\n")
                         .repeated(3),
                     QStringConverter::Utf16BE)
            << "UTF-16BE";
        QTest::newRow("UTF-16LE: Russian")
            << utf16(QStringLiteral("Привет, как дела?\nВсё хорошо.\n"), QStringConverter::Utf16LE) << "UTF-16LE";
        // A single LF is one Latin character, below the two required, however long the Japanese
        // text is.
        QTest::newRow("UTF-16LE: one line end in long Japanese")
            << utf16(QStringLiteral("東京都千代田区").repeated(20) + u'\n', QStringConverter::Utf16LE) << none;
        QTest::newRow("UTF-16LE holding U+0000")
            << utf16(QStringLiteral("ab\ncd"), QStringConverter::Utf16LE) + QByteArray(2, '\0') << none;
        QTest::newRow("UTF-16LE with a lone surrogate")
            << utf16(QStringLiteral("ab\ncd"), QStringConverter::Utf16LE) + QByteArray("\x00\xD8"
                                                                                       "e\0",
                                                                                       4)
            << none;
        // 0xD840 is a high surrogate at the very end, so its partner may still come. In the row
        // above, "e" follows the surrogate, which settles that it is broken.
        QTest::newRow("UTF-16LE cut inside a surrogate pair: a start, the rest may follow")
            << utf16(QStringLiteral("ab\ncd"), QStringConverter::Utf16LE) + QByteArray("\x40\xD8", 2) << "UTF-16LE";
        // All four units have a NUL high byte, but U+0001 and U+0002 are not text.
        QTest::newRow("control characters beside the NULs") << QByteArray("a\0\x01\0b\0\x02\0", 8) << none;
        QTest::newRow("odd length") << QByteArray("a\0b\0c", 5) << none;
        QTest::newRow("a program") << QByteArray("\x7F"
                                                 "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0",
                                                 20) +
                                          noise(4000)
                                   << none;
        QTest::newRow("compressed data") << QByteArray("\x1F\x8B\x08\x08", 4) + noise(4000) << none;
        QTest::newRow("an old-format spreadsheet")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + noise(512) << none;
    }
    void encodingsTried()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, tried);
        QCOMPARE(triedAs(encodingsToTry(bytes, textOrder), textOrder), tried);
    }

    // Fed a byte at a time, a decoder reads the same as over the whole input.
    void decodesInPieces()
    {
        const QByteArray bytes = "\xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\x98\x80"
                                 "abc";
        auto decoder = makeStrictDecoder(Encoding::Utf8);
        QString text;
        // Most bytes here end in the middle of a character. feed must still return true and keep
        // the partial character for the next call; only finish decides whether something was left
        // incomplete.
        for (char b : bytes)
            QVERIFY(decoder->feed(QByteArrayView(&b, 1), &text));
        QVERIFY(decoder->finish());
        QCOMPARE(text, *decodeStrict(bytes, Encoding::Utf8));
        auto sjis = makeStrictDecoder(Encoding::ShiftJis);
        // 0x93 is a lead byte, so feeding it succeeds and finish refuses. The null target checks
        // bytes without collecting text.
        QVERIFY(sjis->feed("\x93", nullptr));
        QVERIFY(!sjis->finish());
    }

    void lineEnds_data()
    {
        QTest::addColumn<QString>("raw");
        QTest::addColumn<QString>("normalised");
        QTest::addColumn<QString>("windows");  // written back with CR LF
        QTest::newRow("CR LF") << "a\r\nb"
                               << "a\nb"
                               << "a\r\nb";
        QTest::newRow("lone CR") << "a\rb\r"
                                 << "a\nb\n"
                                 << "a\r\nb\r\n";
        QTest::newRow("LF") << "a\nb"
                            << "a\nb"
                            << "a\r\nb";
        // Only the sequence CR LF counts as one line end. The first CR stands alone, so there are
        // two ends here, as there are for LF CR below.
        QTest::newRow("CR CR LF") << "a\r\r\nb"
                                  << "a\n\nb"
                                  << "a\r\n\r\nb";
        QTest::newRow("LF CR") << "a\n\rb"
                               << "a\n\nb"
                               << "a\r\n\r\nb";
        QTest::newRow("no line end") << "ab"
                                     << "ab"
                                     << "ab";
    }
    void lineEnds()
    {
        QFETCH(QString, raw);
        QFETCH(QString, normalised);
        QFETCH(QString, windows);
        QCOMPARE(normalizeLineEnds(raw), normalised);
        // withLineEnds is given the normalised text, not the raw one, so a lone CR comes back as
        // CR LF and the original kind of line end is not restored.
        QCOMPARE(withLineEnds(normalised, u"\r\n"), windows);
        QCOMPARE(withLineEnds(normalised, u"\n"), normalised);
    }

    void encodesWithQuestionMarks()
    {
        QCOMPARE(encode(QStringLiteral("売上a"), Encoding::Cp932), QByteArray("\x94\x84\x8F\xE3"
                                                                              "a"));
        // One question mark stands for one character, not one UTF-16 unit: the emoji is a
        // surrogate pair, yet the result is two bytes, not three.
        QCOMPARE(encode(QStringLiteral("한") + QString::fromUcs4(U"\U0001F600"), Encoding::Cp932), QByteArray("??"));
        QCOMPARE(encode(QStringLiteral("é"), Encoding::Utf8), QByteArray("\xC3\xA9"));
    }
};

// Runs the slots without creating an application object, as nothing here needs an event loop. The
// moc file is included below because the Q_OBJECT class is defined in this source file rather than
// a header.
QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
