/*
 * Checks the text conversions: strict decoding of whole and piecemeal input, line-end handling,
 * and encoding with replacement. Qt Test runs strictDecoding and lineEnds once for each row that
 * their _data partners supply, while the other two tests carry their own inputs. The expected
 * values are written out as literals, except that piecemeal decoding is compared with
 * decodeStrict, whose own results the table checks.
 */
#include "text/encoding.h"

#include <QTest>

using namespace zelm::text;

// Lets a table column and QFETCH carry an Encoding; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(zelm::text::Encoding)

class TestEncoding : public QObject {
    Q_OBJECT
private slots:
    void strictDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<Encoding>("encoding");
        QTest::addColumn<QString>("text");  // null: refused
        // A default-constructed QString is null, which differs from an empty one, so a row could
        // still expect empty text as a valid result.
        const QString refused;
        QTest::newRow("ascii in cp932") << QByteArray("a\\~") << Encoding::Cp932 << QStringLiteral("a\\~");
        QTest::newRow("ascii in shift_jis") << QByteArray("a\\~") << Encoding::ShiftJis << QStringLiteral("a\\~");
        // 82 opens a two-byte character in both Japanese encodings and is a continuation byte in
        // UTF-8, so it can't stand alone at the end in any of the three.
        QTest::newRow("lone trailing 0x82 cp932") << QByteArray("ab\x82") << Encoding::Cp932 << refused;
        QTest::newRow("lone trailing 0x82 sjis") << QByteArray("ab\x82") << Encoding::ShiftJis << refused;
        QTest::newRow("lone trailing 0x82 utf8") << QByteArray("ab\x82") << Encoding::Utf8 << refused;
        // Bytes from another encoding can still be valid: C3 and A9 are each a single half-width
        // katakana in CP932, so strict decoding accepts them and yields the wrong text.
        QTest::newRow("café in UTF-8 read as cp932")
            << QByteArray("caf\xC3\xA9") << Encoding::Cp932 << QStringLiteral("caf\uFF83\uFF69");
        // Nine bytes can't all pair up: after E3 83, 86 E3, 82 B9 and E3 83, the lead byte 88 is
        // left without a partner.
        QTest::newRow("katakana UTF-8 not cp932")
            << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::Cp932 << refused;
        QTest::newRow("katakana UTF-8 not sjis")
            << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::ShiftJis << refused;
        QTest::newRow("katakana UTF-8") << QByteArray("\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88") << Encoding::Utf8
                                        << QStringLiteral("テスト");
        // The same two bytes tell the tables apart: a wave dash in Shift_JIS, a full-width tilde
        // in CP932.
        QTest::newRow("sjis 81 60") << QByteArray("\x81\x60") << Encoding::ShiftJis << QStringLiteral("\u301C");
        QTest::newRow("cp932 81 60") << QByteArray("\x81\x60") << Encoding::Cp932 << QStringLiteral("\uFF5E");
        QTest::newRow("circled digit not sjis") << QByteArray("\x87\x40") << Encoding::ShiftJis << refused;
        QTest::newRow("circled digit cp932") << QByteArray("\x87\x40") << Encoding::Cp932 << QStringLiteral("\u2460");
        // These are the two ends of the area: 10 lead bytes with 188 trail bytes each give 1880
        // characters, so the last is E000 + 757 hex.
        QTest::newRow("cp932 user-defined area")
            << QByteArray("\xF0\x40\xF9\xFC") << Encoding::Cp932 << QStringLiteral("\uE000\uE757");
        QTest::newRow("cp932 single bytes") << QByteArray("\x80\xA0\xFD\xFE\xFF") << Encoding::Cp932
                                            << QStringLiteral("\u0080\uF8F0\uF8F1\uF8F2\uF8F3");
        // The literal is split because "a" is a hex digit and would be read as part of the escape
        // \xBF.
        QTest::newRow("BOM is not cp932") << QByteArray("\xEF\xBB\xBF"
                                                        "a")
                                          << Encoding::Cp932 << refused;
        // The mark stays in the decoded text as U+FEFF, so a caller that doesn't want it has to
        // remove it.
        QTest::newRow("BOM kept in UTF-8") << QByteArray("\xEF\xBB\xBF"
                                                         "a")
                                           << Encoding::Utf8 << QStringLiteral("\uFEFFa");
        // An overlong form spends more bytes than needed: C0 80 would be U+0000, and E0 80 AF in
        // the next row would be "/".
        QTest::newRow("overlong 2-byte") << QByteArray("\xC0\x80") << Encoding::Utf8 << refused;
        QTest::newRow("overlong 3-byte") << QByteArray("\xE0\x80\xAF") << Encoding::Utf8 << refused;
        // These bytes would give D800, the first surrogate; those of the next row would give
        // 110000, one past the last code point.
        QTest::newRow("encoded surrogate") << QByteArray("\xED\xA0\x80") << Encoding::Utf8 << refused;
        QTest::newRow("above U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << Encoding::Utf8 << refused;
        QTest::newRow("4-byte character")
            << QByteArray("\xF0\xA0\xAE\xB7") << Encoding::Utf8 << QString::fromUcs4(U"\U00020BB7");
        QTest::newRow("cut short") << QByteArray("\xE3\x83") << Encoding::Utf8 << refused;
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
            QVERIFY(decoded.has_value());
            QCOMPARE(*decoded, text);
        }
    }

    // Fed a byte at a time, a decoder reads the same as over the whole input.
    void decodesInPieces()
    {
        const QByteArray bytes = "\xE6\x9D\xB1\xE4\xBA\xAC\xF0\x9F\x98\x80"
                                 "abc";
        auto decoder = makeStrictDecoder(Encoding::Utf8);
        QString text;
        // Each multi-byte character is split across calls, so feed has to accept an unfinished one
        // and keep its bytes for the next call.
        for (char b : bytes)
            QVERIFY(decoder->feed(QByteArrayView(&b, 1), &text));
        QVERIFY(decoder->finish());
        QCOMPARE(text, *decodeStrict(bytes, Encoding::Utf8));
        // 93 is a lead byte, so feed accepts it and only finish can tell that its second byte
        // never came. The null text pointer checks the input without collecting it.
        auto sjis = makeStrictDecoder(Encoding::ShiftJis);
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
        // The first CR is a line end by itself and CR LF counts as one, which makes two. LF CR in
        // the next row isn't a pair and also makes two.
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
        // Both calls start from the normalised text, where LF is the only line end. Writing with
        // LF must therefore give it back unchanged.
        QCOMPARE(withLineEnds(normalised, u"\r\n"), windows);
        QCOMPARE(withLineEnds(normalised, u"\n"), normalised);
    }

    void encodesWithQuestionMarks()
    {
        QCOMPARE(encode(QStringLiteral("売上a"), Encoding::Cp932), QByteArray("\x94\x84\x8F\xE3"
                                                                              "a"));
        QCOMPARE(encode(QStringLiteral("한") + QString::fromUcs4(U"\U0001F600"), Encoding::Cp932), QByteArray("??"));
        QCOMPARE(encode(QStringLiteral("é"), Encoding::Utf8), QByteArray("\xC3\xA9"));
    }
};

// The tests run without an application object. The moc output is included below because the
// Q_OBJECT class is defined in this source file.
QTEST_APPLESS_MAIN(TestEncoding)
#include "tst_encoding.moc"
