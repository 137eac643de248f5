#include "kind_fixture.h"
#include "kinds/csv_file.h"
#include "text/encoding.h"

#include <QStringEncoder>
#include <QTest>

using namespace zelm;
using files::FailureCause;
using kinds::EncryptOutcome;
using kinds::maxCsvBytes;

Q_DECLARE_METATYPE(zelm::kinds::EncryptOutcome)
Q_DECLARE_METATYPE(zelm::files::FailureCause)

namespace {

// The byte-order mark in UTF-8, three bytes long; records() counts on that length.
const QByteArray bom = "\xEF\xBB\xBF";

// Qt's own UTF-8, so that an expectation never goes through the encoder under test.
QByteArray utf8(const QString& text)
{
    return text.toUtf8();
}

// Qt's own UTF-16 with its byte-order mark ("Unicode" from Excel and Notepad).
QByteArray utf16(const QString& text, QStringConverter::Encoding order)
{
    // Without WriteBom the encoder would leave the mark out. The case for a table without one cuts
    // the two bytes off again.
    QStringEncoder encoder(order, QStringConverter::Flag::WriteBom);
    return encoder.encode(text);
}

// The an table's records, the byte-order mark and line ends taken off.
QList<QByteArray> records(const QByteArray& an)
{
    // The table ends with a line end, so split leaves an empty last piece that is no record:
    // "1,2\r\n" gives "1,2\r" and "". Splitting at each LF is right only while no cell holds a
    // line break, which is so for cells of digits.
    QList<QByteArray> lines = an.mid(3).split('\n');
    lines.removeLast();
    for (QByteArray& line : lines)
        line.chop(1);  // the CR
    return lines;
}

// A record's shape: every run of digits as "D".
QByteArray shape(const QByteArray& record)
{
    // A digit adds a D only when the result does not already end in one, so "007,,12" becomes
    // "D,,D". Commas and quotes are kept, which leaves missing cells visible.
    QByteArray out;
    for (char c : record) {
        const bool digit = c >= '0' && c <= '9';
        if (!digit || !out.endsWith('D'))
            out += digit ? 'D' : c;
    }
    return out;
}

// The digits of a one-cell table's cell, as the encryption writes them.
QByteArray digitsOf(KindFixture& fixture, const QByteArray& cell)
{
    return records(fixture.encrypt("cell.csv", cell).second).front();
}

}  // namespace

class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void roundTrips_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<QByteArrayList>("anShapes");
        QTest::addColumn<QByteArray>("fu");
        QTest::newRow("numbers stay text")
            << QByteArray("007,NA,1.50") << QByteArrayList{"D,D,D"} << bom + "007,NA,1.50\r\n";
        QTest::newRow("short row completed")
            << QByteArray("a,b\r\nc\r\n") << QByteArrayList{"D,D", "D,"} << bom + "a,b\r\nc,\r\n";
        QTest::newRow("one column, empty line")
            << QByteArray("x\r\n\r\ny\r\n") << QByteArrayList{"D", "\"\"", "D"} << bom + "x\r\n\"\"\r\ny\r\n";
        QTest::newRow("three columns, empty line")
            << QByteArray("a,b,c\n\nd,e,f") << QByteArrayList{"D,D,D", ",,", "D,D,D"}
            << bom + "a,b,c\r\n,,\r\nd,e,f\r\n";
        QTest::newRow("quoted comma, quote and CR LF")
            << QByteArray("\"x,\"\"y\"\"\r\nz\",w\r\n") << QByteArrayList{"D,D"} << bom + "\"x,\"\"y\"\"\r\nz\",w\r\n";
        QTest::newRow("mark not in the first cell") << bom + "a,b" << QByteArrayList{"D,D"} << bom + "a,b\r\n";
        QTest::newRow("a second mark belongs to the first cell")
            << bom + bom + "a" << QByteArrayList{"D"} << bom + bom + "a\r\n";
        QTest::newRow("quoted empty cell is missing") << QByteArray("\"\",a") << QByteArrayList{",D"} << bom + ",a\r\n";
        QTest::newRow("quote inside a bare cell; text after a closing quote")
            << QByteArray("a\"b,\"c\"d") << QByteArrayList{"D,D"} << bom + "\"a\"\"b\",cd\r\n";
        QTest::newRow("Shift_JIS 81 60") << QByteArray("\x81\x60,x") << QByteArrayList{"D,D"}
                                         << bom + utf8("\u301C,x\r\n");
        QTest::newRow("with a circled digit: CP932")
            << QByteArray("\x81\x60,\x87\x40") << QByteArrayList{"D,D"} << bom + utf8("\uFF5E,\u2460\r\n");
        QTest::newRow("all six pairs in Shift_JIS")
            << QByteArray("\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA") << QByteArrayList{"D"}
            << bom + utf8("\u301C\u2016\u2212\u00A2\u00A3\u00AC\r\n");
        QTest::newRow("all six pairs in CP932")
            << QByteArray("\x81\x60\x81\x61\x81\x7C\x81\x91\x81\x92\x81\xCA\x87\x40") << QByteArrayList{"D"}
            << bom + utf8("\uFF5E\u2225\uFF0D\uFFE0\uFFE1\uFFE2\u2460\r\n");
        QTest::newRow("Shift_JIS source, no final line end")
            << QByteArray("\x93\x8C\x8B\x9E,\x91\xE5\x8D\xE3") << QByteArrayList{"D,D"} << bom + utf8("東京,大阪\r\n");
        // UTF-16 with a mark: decoded as UTF-16 only; the mark is no part of the first cell.
        QTest::newRow("UTF-16LE table") << utf16("name,amount\r\nA,100\r\n日本,\U00020BB7\r\n",
                                                 QStringConverter::Utf16LE)
                                        << QByteArrayList{"D,D", "D,D", "D,D"}
                                        << bom + utf8("name,amount\r\nA,100\r\n日本,\U00020BB7\r\n");
        QTest::newRow("UTF-16BE table") << utf16("a,\"b,c\"\n", QStringConverter::Utf16BE) << QByteArrayList{"D,D"}
                                        << bom + utf8("a,\"b,c\"\r\n");
        QTest::newRow("UTF-16LE table without a mark")
            << utf16("氏名,金額\r\n山田,100\r\n", QStringConverter::Utf16LE).mid(2) << QByteArrayList{"D,D", "D,D"}
            << bom + utf8("氏名,金額\r\n山田,100\r\n");
    }
    void roundTrips()
    {
        QFETCH(QByteArray, source);
        QFETCH(QByteArrayList, anShapes);
        QFETCH(QByteArray, fu);
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("t.csv", source);
        QCOMPARE(outcome, EncryptOutcome::Written);
        QVERIFY(an.startsWith(bom));
        QVERIFY(an.endsWith("\r\n"));
        QByteArrayList shapes;
        for (const QByteArray& record : records(an))
            shapes.append(shape(record));
        QCOMPARE(shapes, anShapes);
        QCOMPARE(fixture.decrypt(".csv", an), fu);
    }

    void cellSizes()
    {
        KindFixture fixture;
        // Up to 18 letters fill one block of 200 digits; the 19th starts a second one, hence 400.
        const auto [outcome, an] = fixture.encrypt("t.csv", QByteArray(18, 'a') + "," + QByteArray(19, 'b'));
        QCOMPARE(outcome, EncryptOutcome::Written);
        const QList<QByteArray> cells = records(an).front().split(',');
        QCOMPARE(cells[0].size(), 200);
        QCOMPARE(cells[1].size(), 400);
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<EncryptOutcome>("outcome");
        QTest::addColumn<FailureCause>("cause");  // Other: the design's message alone
        QTest::newRow("longer row, UTF-8")
            << QByteArray("a\r\nb,c") << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("longer row, Shift_JIS")
            << QByteArray("\x93\x8C\r\n\x8B\x9E,c") << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("longer row, CP932")
            << QByteArray("\x87\x40\r\nb,c") << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("longer row, UTF-16")
            << utf16("a\r\nb,c", QStringConverter::Utf16LE) << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("empty file") << QByteArray() << EncryptOutcome::Unreadable << FailureCause::Empty;
        // No cell at all: as empty as a file of no bytes.
        QTest::newRow("only a mark") << bom << EncryptOutcome::Unreadable << FailureCause::Empty;
        // The rest of the file would be one cell: the quote, not the encoding, is the cause.
        QTest::newRow("quote left open") << QByteArray("a,\"b") << EncryptOutcome::Unreadable
                                         << FailureCause::QuoteLeftOpen;
        QTest::newRow("quote left open, Shift_JIS")
            << QByteArray("\x93\x8C,\"\x8B\x9E\r\nc,d") << EncryptOutcome::Unreadable << FailureCause::QuoteLeftOpen;
        QTest::newRow("quote left open, UTF-16") << utf16("a,\"b\r\nc", QStringConverter::Utf16LE)
                                                 << EncryptOutcome::Unreadable << FailureCause::QuoteLeftOpen;
        QTest::newRow("first line empty, then two cells")
            << QByteArray("\r\na,b") << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("8001 characters") << QByteArray(4000, 'a') + ",," + QByteArray(4001, 'b')
                                         << EncryptOutcome::TooManyCharacters << FailureCause::Other;
        QTest::newRow("undecodable") << QByteArray("a,\x82") << EncryptOutcome::Unreadable << FailureCause::Other;
        QTest::newRow("UTF-16 cut inside a code unit")
            << utf16("a,b", QStringConverter::Utf16LE).chopped(1) << EncryptOutcome::Unreadable << FailureCause::Other;
        // Counted in characters: 4000 above U+FFFF and 4001 more.
        QTest::newRow("8001 characters, 4000 above U+FFFF")
            << utf8(QString::fromUcs4(U"\U00020BB7").repeated(4000) + ",," + QString(4001, u'b'))
            << EncryptOutcome::TooManyCharacters << FailureCause::Other;
        // One cell far beyond the budget is refused before it is copied.
        QTest::newRow("one huge cell") << QByteArray(20'000'000, 'x') << EncryptOutcome::TooManyCharacters
                                       << FailureCause::Other;
        // Past the bound on a table's bytes only the start is read: text is too long, other bytes are no text.
        QTest::newRow("a table larger than any that fits")
            << QByteArray("a,b\r\n").repeated(8'000'000) << EncryptOutcome::TooManyCharacters << FailureCause::Other;
        QTest::newRow("a large file that is no text")
            << QByteArray(40'000'000, '\0') << EncryptOutcome::Unreadable << FailureCause::NotText;
        QTest::newRow("one huge quoted cell with quotes") << "\"" + QByteArray("\"\"x").repeated(100'000) + "\""
                                                          << EncryptOutcome::TooManyCharacters << FailureCause::Other;
        // Every record of the an table is as wide as the table: a wide first
        // row makes every short row as long as the first.
        QTest::newRow("25 KB: a wide first row and short rows")
            << QByteArray(20000, ',') + "\r\n" + QByteArray("a\r\n").repeated(2000) << EncryptOutcome::TooManyCharacters
            << FailureCause::OutputTooLarge;
        // One record wider than the largest table of the boundary test below:
        // three bytes past the limit.
        QTest::newRow("three bytes past the limit")
            << "a" + QByteArray(11'184'742, ',') + "\r\n\r\n\r\n"
            << EncryptOutcome::TooManyCharacters << FailureCause::OutputTooLarge;
        // A record whose only cell is missing is written as two double quotes:
        // 205 + 4 * 8,388,557 = the limit + 1.
        QTest::newRow("width one, one byte past the limit")
            << "a\r\n" + QByteArray("\r\n").repeated(8'388'557) << EncryptOutcome::TooManyCharacters
            << FailureCause::OutputTooLarge;
    }
    void refusals()
    {
        QFETCH(QByteArray, source);
        QFETCH(EncryptOutcome, outcome);
        QFETCH(FailureCause, cause);
        KindFixture fixture;
        const auto [got, an] = fixture.encrypt("t.csv", source);
        QCOMPARE(got, outcome);
        QCOMPARE(fixture.lastFailure.cause, cause);
        QVERIFY(an.isEmpty());
    }

    // The row a refusal names is the table's record (as a spreadsheet
    // numbers its rows), empty lines counted, a quoted line break not.
    void refusalNamesItsRow_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<FailureCause>("cause");
        QTest::addColumn<QString>("row");
        QTest::newRow("the second row") << QByteArray("a\r\nb,c") << FailureCause::RowTooWide
                                        << QStringLiteral("2行目");
        QTest::newRow("after empty lines")
            << QByteArray("a\r\n\r\n\r\nb\r\nc,d,e") << FailureCause::RowTooWide << QStringLiteral("5行目");
        QTest::newRow("after a quoted line break")
            << QByteArray("a,b\r\n\"x\r\ny\",z\r\nc,d,e") << FailureCause::RowTooWide << QStringLiteral("3行目");
        QTest::newRow("quote opened in the third row")
            << QByteArray("a,b\r\n\r\nc,\"d\r\ne,f\r\n") << FailureCause::QuoteLeftOpen << QStringLiteral("3行目");
    }
    void refusalNamesItsRow()
    {
        QFETCH(QByteArray, source);
        QFETCH(FailureCause, cause);
        QFETCH(QString, row);
        KindFixture fixture;
        QCOMPARE(fixture.encrypt("t.csv", source).first, EncryptOutcome::Unreadable);
        QCOMPARE(fixture.lastFailure.cause, cause);
        QVERIFY2(fixture.lastFailure.detail.contains(row), qPrintable(fixture.lastFailure.detail));
    }

    // The largest an tables that the limit lets through are read back by
    // the decryption. Their sizes follow from the an table's form: a mark of
    // 3 bytes, then per record the table's width less one commas and CR LF,
    // 200 digits for each piece of up to 18 characters, and two double quotes
    // for a record whose only cell is missing.
    void largestTablesDecrypt_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<qint64>("anBytes");
        QTest::addColumn<QByteArray>("fu");
        // 3 + 3 * (11,184,741 + 2) + 200 = the limit.
        QTest::newRow("a wide first row, two empty rows")
            << "a" + QByteArray(11'184'741, ',') + "\r\n\r\n\r\n"
            << maxCsvBytes << bom + "a" + (QByteArray(11'184'741, ',') + "\r\n").repeated(3);
        // 205 + 4 * 8,388,556 = the limit - 3.
        QTest::newRow("width one, empty rows") << "a\r\n" + QByteArray("\r\n").repeated(8'388'556) << maxCsvBytes - 3
                                               << bom + "a\r\n" + QByteArray("\"\"\r\n").repeated(8'388'556);
    }
    void largestTablesDecrypt()
    {
        QFETCH(QByteArray, source);
        QFETCH(qint64, anBytes);
        QFETCH(QByteArray, fu);
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("t.csv", source);
        QCOMPARE(outcome, EncryptOutcome::Written);
        QCOMPARE(an.size(), anBytes);
        QCOMPARE(fixture.decrypt(".csv", an), fu);
    }

    void budgetOf8000Passes()
    {
        KindFixture fixture;
        // 4000 + 4000 is exactly the budget, counted over the whole table. Commas and line ends
        // are not part of it.
        const auto [outcome, an] = fixture.encrypt("t.csv", QByteArray(4000, 'a') + ",,\r\n,," + QByteArray(4000, 'b'));
        QCOMPARE(outcome, EncryptOutcome::Written);
        QCOMPARE(records(an).size(), 2);
        // Characters, not code units: 4000 above U+FFFF and 4000 more fit.
        const QString wide = QString::fromUcs4(U"\U00020BB7").repeated(4000) + u',' + QString(4000, u'b');
        // In UTF-16 the two cells take 4000 × 2 + 4000 = 12,000 code units, so a count of units
        // would refuse this table.
        QCOMPARE(fixture.encrypt("w.csv", utf8(wide)).first, EncryptOutcome::Written);
    }

    void decryptReadFailures_data()
    {
        QTest::addColumn<QByteArray>("an");
        // FF occurs nowhere in UTF-8, and an an table is not tried in other encodings.
        QTest::newRow("not UTF-8") << bom + "\xFF";
        QTest::newRow("longer row") << bom + "1\r\n1,2\r\n";
        QTest::newRow("quote left open") << bom + "\"1";
        QTest::newRow("empty") << QByteArray();
    }
    void decryptReadFailures()
    {
        QFETCH(QByteArray, an);
        KindFixture fixture;
        QVERIFY_THROWS_EXCEPTION(ReadFailure, fixture.decrypt(".csv", an));
    }

    // An an table written with LF line ends (Linux) may be decrypted where
    // the line end is CR LF (Windows): its size is counted with CR LF, so
    // that its fu table is within the limit there too. N empty records, one
    // column wide: each is two double quotes and a line end, 3 + 4 * N bytes
    // with CR LF in both tables, 3 + 3 * N in the an table with LF.
    void lfTablesDecryptWithCrLf_data()
    {
        QTest::addColumn<int>("records");
        QTest::addColumn<bool>("written");
        QTest::newRow("the limit - 1") << 8'388'607 << true;
        QTest::newRow("the limit + 3") << 8'388'608 << false;
    }
    void lfTablesDecryptWithCrLf()
    {
        QFETCH(int, records);
        QFETCH(bool, written);
        KindFixture fixture;
        fixture.lineEnd = QStringLiteral("\n");
        const auto [outcome, an] = fixture.encrypt("t.csv", QByteArray("\r\n").repeated(records));
        if (!written) {
            QCOMPARE(outcome, EncryptOutcome::TooManyCharacters);
            QCOMPARE(fixture.lastFailure.cause, FailureCause::OutputTooLarge);
            return;
        }
        QCOMPARE(outcome, EncryptOutcome::Written);
        QCOMPARE(an.size(), 3 + 3 * qsizetype(records));
        fixture.lineEnd = QStringLiteral("\r\n");
        const QByteArray fu = fixture.decrypt(".csv", an);
        QCOMPARE(fu.size(), maxCsvBytes - 1);
        QCOMPARE(fu, bom + QByteArray("\"\"\r\n").repeated(records));
    }

    // An an file of more bytes than a CSV file may have, or one whose fu
    // table would pass that size, fails alone: no read failure that ends the
    // run, and no fu file.
    void decryptSizeRefusals_data()
    {
        QTest::addColumn<QByteArray>("an");
        QTest::newRow("an file one byte past the limit") << bom + QByteArray(maxCsvBytes - 2, '1');
        // Each short record is as wide as the first in the fu table: 421 records of 480,001 cells.
        QTest::newRow("crafted, 0.5 MB: a wide record of missing cells, then short records")
            << bom + QByteArray(480'000, ',') + "\r\n" + QByteArray("\"\"\r\n").repeated(420);
        // 3 + 479 * (70,049 + 2) is the limit; the one character of the first cell passes it.
        QTest::newRow("fu table one byte past the limit")
            << bom + "DIGITS" + QByteArray(70'049, ',') + "\r\n" + QByteArray("\"\"\r\n").repeated(478);
    }
    void decryptSizeRefusals()
    {
        QFETCH(QByteArray, an);
        KindFixture fixture;
        an.replace("DIGITS", digitsOf(fixture, "a"));
        QVERIFY_THROWS_EXCEPTION(FileFailed, fixture.decrypt(".csv", an));
        QCOMPARE(fixture.lastFailure.cause, FailureCause::TooLarge);
    }

    // A fu table of exactly the limit is written: 3 + 1 + 4 * (8,388,605 + 2).
    void fuTableOfTheLimitIsWritten()
    {
        KindFixture fixture;
        const QByteArray an =
            bom + digitsOf(fixture, "a") + QByteArray(8'388'605, ',') + "\r\n" + QByteArray("\"\"\r\n").repeated(3);
        QCOMPARE(fixture.decrypt(".csv", an).size(), maxCsvBytes);
    }

    void damagedDigitsAreNoReadFailure()
    {
        KindFixture fixture;
        try {
            // The 150 digits read as a table of one cell but do not fill a block of 200, so the
            // failure comes from decrypting the cell. ReadFailure is itself a std::exception, so
            // its handler has to come first.
            fixture.decrypt(".csv", bom + QByteArray(150, '1') + "\r\n");
            QFAIL("decrypted");
        } catch (const ReadFailure&) {
            QFAIL("a read failure");
        } catch (const std::exception&) {
        }
    }

    // Which refusal a table gets when it has several: its shape first, then
    // its characters, then its size, whatever comes first in the file.
    void refusalsInOrder_data()
    {
        QTest::addColumn<QByteArray>("source");
        QTest::addColumn<EncryptOutcome>("outcome");
        QTest::addColumn<FailureCause>("cause");
        QTest::newRow("past the budget, then a longer row")
            << QByteArray(8001, 'a') + "\r\nb,c" << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("a huge cell, then a longer row")
            << QByteArray(20'000'000, 'x') + "\r\nb,c" << EncryptOutcome::Unreadable << FailureCause::RowTooWide;
        QTest::newRow("too large an table, past the budget")
            << QByteArray(20000, ',') + "\r\n" + QByteArray(9000, 'a') + "\r\n" + QByteArray("a\r\n").repeated(2000)
            << EncryptOutcome::TooManyCharacters << FailureCause::Other;
    }
    void refusalsInOrder()
    {
        QFETCH(QByteArray, source);
        QFETCH(EncryptOutcome, outcome);
        QFETCH(FailureCause, cause);
        KindFixture fixture;
        QCOMPARE(fixture.encrypt("t.csv", source).first, outcome);
        QCOMPARE(fixture.lastFailure.cause, cause);
    }

    // An an table that forms no table is unreadable, and one whose fu table
    // cannot fit is too large, even where a cell before what tells so does
    // not decrypt.
    void decryptRefusalsBeforeDamagedCells_data()
    {
        QTest::addColumn<QByteArray>("an");
        QTest::addColumn<bool>("readFailure");
        QTest::newRow("damaged cell, then a longer row") << bom + "1\r\n1,2\r\n" << true;
        QTest::newRow("damaged cell, then a quote left open") << bom + "1\r\n\"1" << true;
        QTest::newRow("damaged cell in a wide record, then short records")
            << bom + "1" + QByteArray(480'000, ',') + "\r\n" + QByteArray("\"\"\r\n").repeated(420) << false;
        // Records as wide as the first, written with LF: with CR LF, 3 + 2 * (16,777,213 + 2) is the limit + 1.
        QTest::newRow("damaged cell, records as wide as the first, fu table past the limit")
            << bom + "1" + (QByteArray(16'777'213, ',') + "\n").repeated(2) << false;
    }
    void decryptRefusalsBeforeDamagedCells()
    {
        QFETCH(QByteArray, an);
        QFETCH(bool, readFailure);
        KindFixture fixture;
        if (readFailure) {
            QVERIFY_THROWS_EXCEPTION(ReadFailure, fixture.decrypt(".csv", an));
            return;
        }
        QVERIFY_THROWS_EXCEPTION(FileFailed, fixture.decrypt(".csv", an));
        QCOMPARE(fixture.lastFailure.cause, FailureCause::TooLarge);
    }

    void emptyLinesSkippedWhenDecrypting()
    {
        KindFixture fixture;
        const auto [outcome, an] = fixture.encrypt("t.csv", "a\r\nb");
        QCOMPARE(outcome, EncryptOutcome::Written);
        QByteArray withEmptyLines = an;
        // Position 3 is just behind the mark. Encrypting would take such an empty line for a row.
        withEmptyLines.insert(3, "\r\n");
        withEmptyLines.append("\r\n\r\n");
        QCOMPARE(fixture.decrypt(".csv", withEmptyLines), bom + "a\r\nb\r\n");
    }
};

// The tests need no application object. The class stands in a .cpp file, so its moc output has to
// be included after it.
QTEST_APPLESS_MAIN(TestCsv)
#include "tst_csv.moc"
