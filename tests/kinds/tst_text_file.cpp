/*
 * Drives the text kind through KindFixture, from source bytes in several encodings to a file of
 * digits and back to UTF-8. Tables join in where both kinds must agree on encodings, on bytes that
 * are no text and on stops, and Word joins in for sources that could not be read. Tests that need
 * a prepared SourceBytes or a stop flag call the FileKind itself, with a conversion taken from the
 * fixture. Each test method makes its own fixture, so one case cannot affect the next.
 */
#include "kind_fixture.h"
#include "text/encoding.h"

#include <QStringEncoder>
#include <QTest>

#include <atomic>

using namespace zelm;
using kinds::EncryptOutcome;

Q_DECLARE_METATYPE(zelm::kinds::EncryptOutcome)
Q_DECLARE_METATYPE(zelm::kinds::DecryptOutcome)
Q_DECLARE_METATYPE(zelm::files::FailureCause)

namespace {
// Qt's own UTF-8, so that an expectation never goes through the encoder under test.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// Qt's own UTF-16, with its byte-order mark, as Windows editors save "Unicode" text.
QByteArray utf16(const QString& text, QStringConverter::Encoding order)
{
    // Callers name the byte order, so the bytes do not depend on the machine. Rows for text
    // without a mark cut its two bytes off again with mid(2).
    QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}
// Qt's own UTF-32, with its byte-order mark.
QByteArray utf32(const QString& text, QStringConverter::Encoding order)
{
    // The little-endian mark is FF FE 00 00, whose first half is also the mark of UTF-16LE. A
    // reader has to try the longer mark first, or it would see UTF-16 with NULs in it.
    QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// One character but two UTF-16 code units, D842 DFB7, so yoshi.size() is 2. Rows use it to tell a
// count of characters from a count of units.
const QString yoshi = QString::fromUcs4(U"\U00020BB7");  // 𠮷, above U+FFFF
}  // namespace

class TestTextFile : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("source");
        // Size of the whole an file: 3 bytes of mark and 200 digits for each group of 18 code
        // units begun. 18 units give 203 and 19 give 403; 8000 / 18 = 444.4 rounds up to 445
        // groups, or 89003 bytes. The limit counts characters, but this size counts code units.
        QTest::addColumn<int>("anSize");
        QTest::addColumn<QByteArray>("fu");  // with CR LF line ends
        QTest::newRow("18 characters") << QByteArray(18, 'x') << 203 << QByteArray(18, 'x');
        QTest::newRow("19 characters") << QByteArray(19, 'x') << 403 << QByteArray(19, 'x');
        QTest::newRow("8000 characters") << QByteArray(8000, 'y') << 89003 << QByteArray(8000, 'y');
        // 2666 lines of three, plus two letters, make exactly 8000. With CR and LF counted apart
        // there would be 10,666, and the source would be refused.
        QTest::newRow("8000 with CR LF counting one each")
            << QByteArray("ab\r\n").repeated(2666) + "ab" << 89003 << QByteArray("ab\r\n").repeated(2666) + "ab";
        QTest::newRow("UTF-8 Japanese stays Japanese")
            << utf8("こんにちは\n東京都\ncafé") << 203 << utf8("こんにちは\r\n東京都\r\ncafé");
        QTest::newRow("UTF-8 byte-order mark kept")
            << QByteArray("\xEF\xBB\xBF") + utf8("メモ") << 203 << QByteArray("\xEF\xBB\xBF") + utf8("メモ");
        QTest::newRow("CP932 with circled digit")
            << QByteArray("\x87\x40\x93\x8C\x8B\x9E\r\n") << 203 << utf8("①東京\r\n");
        // 0x81 0x60 is where the Japanese tables differ: CP932 reads it as U+FF5E, the full-width
        // tilde, while other Shift_JIS tables give U+301C. The row pins the CP932 reading.
        QTest::newRow("Shift_JIS source")
            << QByteArray("\x93\x8C\x8B\x9E\r\n\x81\x60") << 203 << utf8("東京\r\n\uFF5E");
        QTest::newRow("lone CR") << QByteArray("a\rb") << 203 << QByteArray("a\r\nb");
        QTest::newRow("emoji travels as two code units")
            << utf8(QString::fromUcs4(U"\U0001F600") + "x") << 203 << utf8(QString::fromUcs4(U"\U0001F600") + "x");
        // The limit counts characters: 8000 of them, 4000 above U+FFFF, in 12000 code units.
        QTest::newRow("8000 characters, half above U+FFFF")
            << utf8(yoshi.repeated(4000) + QString(4000, u'a')) << 3 + 667 * 200
            << utf8(yoshi.repeated(4000) + QString(4000, u'a'));
        // "Unicode" text: read as UTF-16, its mark kept as the UTF-8 one is.
        QTest::newRow("UTF-16LE with its mark") << utf16("日本語テキスト\r\n" + yoshi, QStringConverter::Utf16LE) << 203
                                                << QByteArray("\xEF\xBB\xBF") + utf8("日本語テキスト\r\n" + yoshi);
        QTest::newRow("UTF-16BE with its mark") << utf16("name,amount\nA,100", QStringConverter::Utf16BE) << 203
                                                << QByteArray("\xEF\xBB\xBF") + utf8("name,amount\r\nA,100");
        // Without a mark, UTF-16 shows by its NUL bytes (in every line end and
        // ASCII character); an ideographic space (U+3000) puts one on the other side.
        QTest::newRow("UTF-16LE without a mark")
            << utf16("日本語の\u3000テキスト\r\n", QStringConverter::Utf16LE).mid(2) << 203
            << utf8("日本語の\u3000テキスト\r\n");
        // In big-endian order the space, the 1 and the line end each put a NUL at an even offset,
        // three in all, while the two U+3000 put theirs at odd offsets. NULs thus stand on both
        // sides, and their presence on one side cannot settle the order.
        QTest::newRow("UTF-16BE without a mark")
            << utf16("\u3000\u3000メモ 1\n", QStringConverter::Utf16BE).mid(2) << 203 << utf8("\u3000\u3000メモ 1\r\n");
        // Long lines of Japanese: few Latin characters, and 一 (U+4E00) puts
        // more NULs on the other side than the line ends do on theirs.
        const QString paragraph = QStringLiteral("一月一日、一同で一つの目標を立てた。").repeated(2) + u'\n';
        // Each line holds 一 eight times and one line end, so the NULs stand 8 to 1 against the
        // true order, and a bare majority would choose the wrong one. The size follows from 37
        // units a line: 20 lines make 740, and 740 / 18 = 41.1 rounds up to 42 groups.
        QTest::newRow("UTF-16LE without a mark, long Japanese lines")
            << utf16(paragraph.repeated(20), QStringConverter::Utf16LE).mid(2) << 3 + 200 * 42
            << utf8(paragraph.repeated(20).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
        // UTF-32 with its mark: read as UTF-32, its mark kept as the UTF-16 one is.
        QTest::newRow("UTF-32LE with its mark") << utf32("日本語\r\n" + yoshi, QStringConverter::Utf32LE) << 203
                                                << QByteArray("\xEF\xBB\xBF") + utf8("日本語\r\n" + yoshi);
        QTest::newRow("UTF-32BE with its mark")
            << utf32("a,b\nc", QStringConverter::Utf32BE) << 203 << QByteArray("\xEF\xBB\xBF") + utf8("a,b\r\nc");
    }
    void roundTrips()
    {
        QFETCH(QByteArray, source);
        QFETCH(int, anSize);
        QFETCH(QByteArray, fu);
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("src.txt", source);
        QCOMPARE(outcome, EncryptOutcome::Written);
        QCOMPARE(an.size(), anSize);
        QVERIFY(an.startsWith("\xEF\xBB\xBF"));
        // The three bytes of the mark, just checked, are skipped. Everything after them must be a
        // digit, so even a line end at the close of the file would fail here.
        QVERIFY(std::all_of(an.begin() + 3, an.end(), [](char c) { return c >= '0' && c <= '9'; }));
        QCOMPARE(fixture.decrypt(".txt", an), fu);
        // The an file starts with a mark whatever the source had, and decrypts alike without it.
        // Whether the fu file gets a mark therefore cannot depend on this one.
        QCOMPARE(fixture.decrypt(".txt", an.mid(3)), fu);  // without its mark: the same
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<EncryptOutcome>("outcome");
        // This outcome covers both ends of the range: a source with no characters gets it just as
        // one with 8001 does.
        QTest::newRow("empty file") << QByteArray() << EncryptOutcome::TooManyCharacters;
        QTest::newRow("8001 characters") << QByteArray(8001, 'z') << EncryptOutcome::TooManyCharacters;
        QTest::newRow("8001 characters, 4000 above U+FFFF")
            << utf8(yoshi.repeated(4000) + QString(4001, u'a')) << EncryptOutcome::TooManyCharacters;
        QTest::newRow("UTF-16 cut inside a code unit")
            << utf16("abc", QStringConverter::Utf16LE).chopped(1) << EncryptOutcome::Unreadable;
        // After the mark and an a comes 00 D8, the high surrogate U+D800, followed by a b where
        // its low half would have to be. The literal is split because a hex escape runs on over
        // any hex digit, so \xFE followed by a would be read as one number. The length is given
        // because the bytes include NULs.
        QTest::newRow("UTF-16 with a lone surrogate") << QByteArray("\xFF\xFE"
                                                                    "a\0"
                                                                    "\x00\xD8"
                                                                    "b\0",
                                                                    8)
                                                      << EncryptOutcome::Unreadable;
        // The last four bytes are 0x00110000 in little-endian order, the first value past
        // U+10FFFF.
        QTest::newRow("UTF-32 above U+10FFFF") << QByteArray("\xFF\xFE\0\0"
                                                             "a\0\0\0"
                                                             "\0\0\x11\0",
                                                             12)
                                               << EncryptOutcome::Unreadable;
        QTest::newRow("UTF-32 holding a surrogate") << QByteArray("\0\0\xFE\xFF"
                                                                  "\0\0\0a"
                                                                  "\0\0\xD8\0",
                                                                  12)
                                                    << EncryptOutcome::Unreadable;
        QTest::newRow("UTF-32 cut inside a character")
            << utf32("abc", QStringConverter::Utf32LE).chopped(1) << EncryptOutcome::Unreadable;
        // 0x82 is no UTF-8 here, and in CP932 it opens a two-byte character whose second byte is
        // missing.
        QTest::newRow("lone trailing 0x82") << QByteArray("abc\x82") << EncryptOutcome::Unreadable;
        QTest::newRow("large and readable") << QByteArray(3'000'000, 'q') << EncryptOutcome::TooManyCharacters;
        // Only the start of a large file is read: what follows cannot make it fit.
        QTest::newRow("large, invalid at the end")
            << QByteArray(3'000'000, 'q') + "\x82" << EncryptOutcome::TooManyCharacters;
        // Here the fault lies in the part that is read: a line feed cannot be the second byte
        // after 0x82. Being unreadable then outweighs being too long, the reverse of the row
        // above.
        QTest::newRow("large, invalid at the start")
            << QByteArray("\x82\n") + QByteArray(3'000'000, 'q') << EncryptOutcome::Unreadable;
    }
    void refusals()
    {
        QFETCH(QByteArray, source);
        QFETCH(EncryptOutcome, outcome);
        KindFixture fixture;
        const auto [got, an] = fixture.encrypt("src.txt", source);
        QCOMPARE(got, outcome);
        QVERIFY(an.isEmpty());
    }

    // Bytes that are no text: a NUL outside the pattern of UTF-16. Never
    // taken as CP932 (which decodes NUL without complaint) and never encrypted.
    void notText_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        // The length of 20 is needed, since a QByteArray made from the bare literal would end at
        // the first NUL: 8 bytes of signature, 4 of chunk length, 4 of chunk name and 4 of width.
        const QByteArray png = QByteArray("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\x10", 20);
        for (const char* name : {"src.txt", "src.csv"}) {
            QTest::addRow("%s: a NUL in ASCII text", name) << name << QByteArray("a,b\0c\r\n", 7);
            QTest::addRow("%s: a picture", name) << name << png + QByteArray(300, '\x7F');
            // As long as the large readable source in refusals_data, but NotText is expected
            // instead of too many characters, so the check for NULs has to come before the one on
            // length.
            QTest::addRow("%s: a large picture", name) << name << png + QByteArray(3'000'000, 'q');
            // Every NUL fits little-endian UTF-16, yet the last pair is the character U+0000
            // itself. Fitting the pattern is not enough: the decoded text must hold no NUL either.
            QTest::addRow("%s: UTF-16 holding U+0000", name)
                << name << utf16("ab\ncd", QStringConverter::Utf16LE).mid(2) + QByteArray(2, '\0');
            QTest::addRow("%s: odd length", name) << name << QByteArray("a\0b\0c", 5);
            // The literal is split before "end" because e is a hex digit and would be drawn into
            // the escape \x07.
            QTest::addRow("%s: one NUL among ASCII", name) << name
                                                           << QByteArray("tab\tnul\0bell\x07"
                                                                         "end",
                                                                         16);
            QTest::addRow("%s: a NUL in a long text", name)
                << name << QByteArray("name,amount\r\n").repeated(20) + QByteArray("x\0y,1\r\n", 7) + "z,2\r\n";
            // The fourth unit, 00 DC, is U+DC00, a low surrogate with no high one before it.
            // Without a mark, the pattern is all that speaks for UTF-16, so a fault in it makes
            // the bytes no text.
            QTest::addRow("%s: UTF-16 pattern with a lone surrogate", name)
                << name << QByteArray("a\0,\0b\0\x00\xDC\r\0\n\0", 12);
            QTest::addRow("%s: UTF-16 with its mark, holding U+0000", name)
                << name << utf16("a,b\r\n", QStringConverter::Utf16LE) + QByteArray("\0\0c\0", 4);
            QTest::addRow("%s: compressed data", name)
                << name
                << QByteArray("\x1F\x8B\x08\x00\x00\x00\x00\x00\x02\x03\xCB\x48\xCD\xC9\xC9\x07\x00\x86"
                              "\xA6\x10\x36\x05\x00\x00\x00",
                              25);
        }
    }
    void notText()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        KindFixture fixture;
        const auto encrypted = fixture.encrypted(name, source);
        QCOMPARE(encrypted.outcome, EncryptOutcome::Unreadable);
        QCOMPARE(encrypted.failure.cause, files::FailureCause::NotText);
        QVERIFY(encrypted.output.isEmpty());
    }

    // Both kinds take their encodings from the text layer: UTF-32 with its
    // mark is read as UTF-32 in a table too, never as UTF-16 with NULs between.
    void utf32InBothKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArray>("fu");
        QTest::newRow("text, little-endian") << "src.txt" << utf32("氏名,金額\r\n山田,100", QStringConverter::Utf32LE)
                                             << QByteArray("\xEF\xBB\xBF") + utf8("氏名,金額\r\n山田,100");
        // Same source as the row above, but a table closes its last row with a line end, where a
        // text gets none that it did not have.
        QTest::newRow("table, little-endian") << "src.csv" << utf32("氏名,金額\r\n山田,100", QStringConverter::Utf32LE)
                                              << QByteArray("\xEF\xBB\xBF") + utf8("氏名,金額\r\n山田,100\r\n");
        // The comma inside the quotes must not split the field. The second row has one field
        // against two in the first, and comes back filled up to two, hence the comma after the
        // character.
        QTest::newRow("table, big-endian") << "src.csv" << utf32("a,\"b,c\"\n" + yoshi, QStringConverter::Utf32BE)
                                           << QByteArray("\xEF\xBB\xBF") + utf8("a,\"b,c\"\r\n" + yoshi + ",\r\n");
    }
    void utf32InBothKinds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        QFETCH(QByteArray, fu);
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt(name, source);
        QCOMPARE(outcome, EncryptOutcome::Written);
        QCOMPARE(fixture.decrypt(name.mid(name.lastIndexOf(u'.')), an), fu);
    }

    // A file the run could not read (no regular file, gone, in use, too
    // large): each kind says how it ends, with nothing written. Reading such
    // files is tst_source_file's.
    void sourceNotRead_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<files::FailureCause>("problem");
        QTest::addColumn<EncryptOutcome>("encrypted");
        QTest::addColumn<files::FailureCause>("cause");
        QTest::addColumn<kinds::DecryptOutcome>("decrypted");
        using files::FailureCause;
        using kinds::DecryptOutcome;
        // Decryption separates what may pass, a file in use or being written (NotNow), from what
        // will not (ReadFailure). Encryption makes no such difference in its outcome and leaves it
        // to the cause.
        for (const char* suffix : {".txt", ".csv", ".docx"}) {
            QTest::addRow("no regular file %s", suffix) << suffix << FailureCause::Other << EncryptOutcome::Unreadable
                                                        << FailureCause::Other << DecryptOutcome::ReadFailure;
            QTest::addRow("gone %s", suffix) << suffix << FailureCause::Removed << EncryptOutcome::Unreadable
                                             << FailureCause::Removed << DecryptOutcome::ReadFailure;
            QTest::addRow("in use %s", suffix) << suffix << FailureCause::InUse << EncryptOutcome::Unreadable
                                               << FailureCause::InUse << DecryptOutcome::NotNow;
            QTest::addRow("being written %s", suffix) << suffix << FailureCause::Changing << EncryptOutcome::Unreadable
                                                      << FailureCause::Changing << DecryptOutcome::NotNow;
        }
        // An an file larger than any encryption writes fails alone, with its
        // cause: the files after it are still decrypted.
        QTest::addRow("too large .txt") << ".txt" << FailureCause::TooLarge << EncryptOutcome::Unreadable
                                        << FailureCause::Other << DecryptOutcome::Failed;
        // Word keeps TooLarge as the cause when encrypting, while the text kind gives Other for
        // the same problem.
        QTest::addRow("too large .docx") << ".docx" << FailureCause::TooLarge << EncryptOutcome::Unreadable
                                         << FailureCause::TooLarge << DecryptOutcome::Failed;
    }
    void sourceNotRead()
    {
        QFETCH(QString, suffix);
        QFETCH(files::FailureCause, problem);
        QFETCH(EncryptOutcome, encrypted);
        QFETCH(files::FailureCause, cause);
        QFETCH(kinds::DecryptOutcome, decrypted);
        KindFixture fixture;
        const kinds::FileKind& kind = KindFixture::kindOf(suffix);
        // There are no bytes here, only a problem, so a kind has to look at the problem first.
        // Otherwise this would pass for an empty file, which ends in another outcome.
        const files::SourceBytes notRead{.problem = problem, .why = QStringLiteral("読めません")};
        auto conversion = fixture.conversion();
        const auto encryption = kind.encrypt(notRead, conversion);
        QCOMPARE(encryption.outcome, encrypted);
        QCOMPARE(encryption.failure.cause, cause);
        QVERIFY(encryption.output.isEmpty());
        const auto decryption = kind.decrypt(notRead, conversion);
        QCOMPARE(decryption.outcome, decrypted);
        // The cause column describes the encryption, and for a text that is too large it says
        // Other, so the decryption's cause is compared with a fixed value.
        if (problem == files::FailureCause::TooLarge)
            QCOMPARE(decryption.failure.cause, files::FailureCause::TooLarge);
        QVERIFY(decryption.output.isEmpty());
    }

    // A stop request seen while the file was read, or inside the kind, is
    // the outcome Stopped (never a failure), with nothing to write.
    void stopIsAnOutcome_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<bool>("decryptionLooks");  // a text's one unit is decrypted without a look
        QTest::newRow("text") << "s.txt" << QByteArray("hello") << false;
        QTest::newRow("table") << "s.csv" << QByteArray("a,b\r\nc,d") << true;
    }
    void stopIsAnOutcome()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, source);
        QFETCH(bool, decryptionLooks);
        KindFixture fixture;
        const kinds::FileKind& kind = KindFixture::kindOf(name);
        auto conversion = fixture.conversion();
        QCOMPARE(kind.encrypt({.stopped = true}, conversion).outcome, EncryptOutcome::Stopped);
        QCOMPARE(kind.decrypt({.stopped = true}, conversion).outcome, kinds::DecryptOutcome::Stopped);
        // The an bytes have to be made before the stop is raised, as an encryption under it gives
        // no output to decrypt.
        const auto [outcome, an] = fixture.encrypt(name, source);
        QCOMPARE(outcome, EncryptOutcome::Written);
        // StopCheck is given the address of this flag, so the flag has to live as long as the
        // conversion is used with it. It is true from the start: the first look inside the kind
        // already sees the stop.
        const std::atomic<bool> stop{true};
        conversion.stop = files::StopCheck(&stop);
        const auto encrypted = kind.encrypt({.bytes = source}, conversion);
        QCOMPARE(encrypted.outcome, EncryptOutcome::Stopped);
        QVERIFY(encrypted.output.isEmpty());
        if (decryptionLooks) {
            const auto decrypted = kind.decrypt({.bytes = an}, conversion);
            QCOMPARE(decrypted.outcome, kinds::DecryptOutcome::Stopped);
            QVERIFY(decrypted.output.isEmpty());
        }
    }

    void decryptFailures_data()
    {
        QTest::addColumn<QByteArray>("an");
        QTest::newRow("0 bytes") << QByteArray();
        QTest::newRow("only the mark") << QByteArray("\xEF\xBB\xBF");
        QTest::newRow("150 digits") << QByteArray("\xEF\xBB\xBF") + QByteArray(150, '5');
        // One byte of 0xFF and 199 digits make 200 bytes after the mark, a full group by length,
        // so only the bad byte can cause the failure.
        QTest::newRow("not UTF-8") << QByteArray("\xEF\xBB\xBF\xFF") + QByteArray(199, '5');
    }
    void decryptFailures()
    {
        QFETCH(QByteArray, an);
        KindFixture fixture;
        // The bytes were read, only their content is wrong, so the exception must not be a
        // ReadFailure. QFAIL leaves the method, which makes the empty last handler the only way to
        // pass.
        try {
            fixture.decrypt(".txt", an);
            QFAIL("decrypted");
        } catch (const ReadFailure&) {
            QFAIL("a read failure");
        } catch (const std::exception&) {
        }
    }

    // The digits must fill whole groups with nothing after them. A line end added by an editor is
    // not trimmed: 200 digits and CR LF no longer decrypt.
    void lineEndAfterDigitsBreaksIt()
    {
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("src.txt", "hello");
        QCOMPARE(outcome, EncryptOutcome::Written);
        QVERIFY_THROWS_EXCEPTION(std::exception, fixture.decrypt(".txt", an + "\r\n"));
    }

    void platformLineEnds()
    {
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("src.txt", "a\r\nb\nc");
        QCOMPARE(outcome, EncryptOutcome::Written);
        // The line end is chosen at decryption, not stored: one an file, made from a source with
        // mixed line ends, gives LF or CR LF throughout, depending on this field.
        fixture.lineEnd = "\n";
        QCOMPARE(fixture.decrypt(".txt", an), QByteArray("a\nb\nc"));
        fixture.lineEnd = "\r\n";
        QCOMPARE(fixture.decrypt(".txt", an), QByteArray("a\r\nb\r\nc"));
    }
};

QTEST_APPLESS_MAIN(TestTextFile)
#include "tst_text_file.moc"
