/*
 * Feeds small CSV texts to csv::scan and compares the result, the width and the number of records,
 * then watches through a CellVisitor which cells arrive and what ends the scan. The other
 * direction hands cells to a RecordWriter, ends the record and compares the bytes. The last test
 * joins both directions on random tables, through wholetable::write and wholetable::parse. The
 * tests share no state, so they can run in any order.
 */
#include "kinds/csv/csv_table.h"
#include "kinds/whole_table.h"

#include <QRandomGenerator>
#include <QTest>

using namespace zelm;
namespace csv = kinds::csv;

// QTest keeps a data row's values as QVariant, so both enums are declared as meta-types. The macro
// has to stand outside any namespace, hence the full names.
Q_DECLARE_METATYPE(zelm::kinds::csv::ScanResult)
Q_DECLARE_METATYPE(zelm::kinds::csv::EmptyLines)

// The CSV scanner and record writer (src/kinds/csv): text in, shapes and
// cells out; records in, bytes out.
class TestCsvTable : public QObject {
    Q_OBJECT
private slots:
    void shapes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<csv::EmptyLines>("emptyLines");
        QTest::addColumn<csv::ScanResult>("result");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("records");
        using csv::EmptyLines;
        using csv::ScanResult;
        QTest::newRow("two records") << "a,b\r\nc,d" << EmptyLines::AreRows << ScanResult::Table << 2 << 2;
        // The first record sets the width, 3. The second has one cell, which is still a table:
        // only a record with more cells than the first is refused.
        QTest::newRow("a short record") << "a,b,c\nd" << EmptyLines::AreRows << ScanResult::Table << 3 << 2;
        QTest::newRow("quoted comma and line end")
            << "\"a,\r\nb\",c" << EmptyLines::AreRows << ScanResult::Table << 2 << 1;
        // Three records: "a", the empty line and "b". The line end after "b" closes that record
        // and begins no fourth.
        QTest::newRow("empty lines as rows") << "a\n\nb\n" << EmptyLines::AreRows << ScanResult::Table << 1 << 3;
        QTest::newRow("empty lines skipped") << "a\n\nb\n" << EmptyLines::Skipped << ScanResult::Table << 1 << 2;
        QTest::newRow("leading U+FEFF") << QStringLiteral("\uFEFFa,b") << EmptyLines::AreRows << ScanResult::Table << 2
                                        << 1;
        // The records read whole before the wide one.
        QTest::newRow("second row too wide")
            << "a,b\nc,d,e\nf" << EmptyLines::AreRows << ScanResult::RowTooWide << 2 << 1;
        // The records read whole before the one where the quote opened.
        QTest::newRow("quote left open") << "a,\"b" << EmptyLines::AreRows << ScanResult::QuoteLeftOpen << 0 << 0;
        // The first record and the empty line are whole, so 2 records of width 2. The open quote
        // then swallows the line end and "d,e" up to the end of the text.
        QTest::newRow("quote left open in the third row")
            << "a,b\n\n\"c\nd,e" << EmptyLines::AreRows << ScanResult::QuoteLeftOpen << 2 << 2;
        QTest::newRow("no rows") << "" << EmptyLines::Skipped << ScanResult::NotTable << 0 << 0;
    }
    void shapes()
    {
        QFETCH(QString, text);
        QFETCH(csv::EmptyLines, emptyLines);
        QFETCH(csv::ScanResult, result);
        QFETCH(int, width);
        QFETCH(int, records);
        csv::TableShape shape;
        QCOMPARE(csv::scan(text, emptyLines, nullptr, &shape), result);
        // For NotTable the shape is not compared, so the zeros in that row only fill the columns.
        if (result != csv::ScanResult::NotTable) {
            QCOMPARE(shape.width, width);
            QCOMPARE(shape.records, records);
        }
    }

    // The visitor sees the missing cells that complete a short record, and
    // stops the scan where it says so, or at a cell longer than it takes.
    void visitorSeesCellsAndStops()
    {
        QStringList cells;
        int ends = 0;
        const csv::CellVisitor collect{
            [&](QStringView cell) {
                // A missing cell arrives as a null view, so the test is isNull(): an isEmpty()
                // here would also catch cells that are present but empty.
                cells.append(cell.isNull() ? QStringLiteral("<missing>") : cell.toString());
                return cells.size() < 100;
            },
            [&] {
                ++ends;
                return true;
            },
        };
        QCOMPARE(csv::scan(u"a,b,c\nd", csv::EmptyLines::AreRows, &collect), csv::ScanResult::Table);
        // Three cells of the first record, then "d" and the two missing cells that fill the second
        // up to width 3.
        QCOMPARE(cells.size(), 6);
        QCOMPARE(cells.first(), QStringLiteral("a"));
        QCOMPARE(ends, 2);
        const csv::CellVisitor stopAtFirst{[](QStringView) { return false; }, [] { return true; }};
        QCOMPARE(csv::scan(u"a,b", csv::EmptyLines::AreRows, &stopAtFirst), csv::ScanResult::Stopped);
        // The callbacks here agree to everything, so only the limit of 3 can stop the scan: "abc"
        // just fits, "abcd" does not.
        const csv::CellVisitor shortCells{[](QStringView) { return true; }, [] { return true; }, 3};
        QCOMPARE(csv::scan(u"abc,de", csv::EmptyLines::AreRows, &shortCells), csv::ScanResult::Table);
        QCOMPARE(csv::scan(u"abcd,e", csv::EmptyLines::AreRows, &shortCells), csv::ScanResult::Stopped);
        // With a visitor of too long cells, the scan goes on past them: the shape is still read whole.
        QStringList seen;
        const csv::CellVisitor goingOn{[&](QStringView cell) {
                                           seen.append(cell.toString());
                                           return true;
                                       },
                                       [] { return true; }, 3, true,
                                       [&] {
                                           seen.append(QStringLiteral("(too long)"));
                                           return true;
                                       }};
        // "abcd" and the quoted cell, x"yz once its doubled quote is read as one, have 4
        // characters each, over the limit of 3. In the last record "g" and "h" are handed out
        // before "i" proves it too wide, so a visitor may already hold cells of a refused record.
        QCOMPARE(csv::scan(u"abcd,e\n\"x\"\"yz\",f\ng,h,i", csv::EmptyLines::AreRows, &goingOn),
                 csv::ScanResult::RowTooWide);
        QCOMPARE(seen, (QStringList{"(too long)", "e", "(too long)", "f", "g", "h"}));
    }

    // Missing cells added at once are written as the same number added one by one.
    void writerAddsMissingCells_data()
    {
        QTest::addColumn<QStringList>("cells");  // "-n": n missing cells at once
        QTest::addColumn<QByteArray>("written");
        // Without the quotes the record would be a bare line end, an empty line that a scan with
        // EmptyLines::Skipped leaves out.
        QTest::newRow("alone, one") << QStringList{"-1"} << QByteArray("\"\"\r\n");
        QTest::newRow("alone, three") << QStringList{"-3"} << QByteArray(",,\r\n");
        QTest::newRow("before a cell") << QStringList{"-2", "a"} << QByteArray(",,a\r\n");
        QTest::newRow("after a cell") << QStringList{"a", "-2"} << QByteArray("a,,\r\n");
        // Zero missing cells must add no separator either, or "b" would move one column to the
        // right.
        QTest::newRow("none") << QStringList{"a", "-0", "b"} << QByteArray("a,b\r\n");
    }
    void writerAddsMissingCells()
    {
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, written);
        csv::RecordWriter writer(u"\r\n");
        for (const QString& cell : cells) {
            if (cell.startsWith(u'-'))
                writer.missingCells(cell.mid(1).toInt());
            else
                writer.cell(cell);
        }
        writer.endRecord();
        QCOMPARE(writer.size(), written.size());
        QCOMPARE(writer.take(), written);
    }

    void writerQuotesOnlyWhatNeedsIt_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QByteArray>("written");
        QTest::newRow("plain") << QStringList{"a", "b"} << QByteArray("a,b\r\n");
        QTest::newRow("comma") << QStringList{"a,b"} << QByteArray("\"a,b\"\r\n");
        QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
        QTest::newRow("line end") << QStringList{"a\nb"} << QByteArray("\"a\nb\"\r\n");
        QTest::newRow("a missing cell between") << QStringList{"a", "", "c"} << QByteArray("a,,c\r\n");
        QTest::newRow("only cell missing") << QStringList{""} << QByteArray("\"\"\r\n");
        // The size is in bytes, not characters: two characters of 3 bytes each and the line end
        // make 8.
        QTest::newRow("UTF-8") << QStringList{QStringLiteral("日本")} << QStringLiteral("日本\r\n").toUtf8();
    }
    void writerQuotesOnlyWhatNeedsIt()
    {
        QFETCH(QStringList, cells);
        QFETCH(QByteArray, written);
        csv::RecordWriter out(u"\r\n");
        for (const QString& cell : cells)
            out.cell(cell);
        out.endRecord();
        QCOMPARE(out.size(), written.size());
        QCOMPARE(out.take(), written);
    }

    // Any table the writer writes reads back as the same table.
    void writtenTablesReadBack()
    {
        // Found by the fuzzer: a first cell that begins with U+FEFF keeps it.
        wholetable::Table bomCell{{{QStringLiteral("\uFEFFx")}}, 1};
        QCOMPARE(wholetable::write(bomCell, u"\n"), QStringLiteral("\uFEFFx\n"));
        // The fixed seed gives the same tables on every run, so a failure can be repeated.
        QRandomGenerator random(99);
        // Mostly characters that force quoting, with a space and a character of several UTF-8
        // bytes.
        const QString alphabet = QStringLiteral("ab,\"\r\n あ");
        for (int round = 0; round < 2000; ++round) {
            wholetable::Table table;
            table.width = 1 + random.bounded(4);
            const int rows = 1 + random.bounded(5);
            for (int r = 0; r < rows; ++r) {
                wholetable::Row row;
                for (int c = 0; c < table.width; ++c) {
                    if (random.bounded(4) == 0) {
                        row.append(wholetable::Cell());
                        continue;
                    }
                    QString text;
                    // Between 1 and 6 characters, never 0: an empty text is written just like a
                    // missing cell, as in "a,,c" above, so reading could not tell them apart.
                    const int length = 1 + random.bounded(6);
                    for (int i = 0; i < length; ++i)
                        text += alphabet[random.bounded(alphabet.size())];
                    row.append(text);
                }
                table.rows.append(row);
            }
            // Cells may hold either line end themselves, or a lone half of CR LF, so both are
            // tried as the end of a record.
            for (const QString& lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
                const auto back = wholetable::parse(wholetable::write(table, lineEnd), csv::EmptyLines::AreRows);
                // QVERIFY leaves the test when it fails, so the lines below never look into an
                // empty result.
                QVERIFY(back.has_value());
                QCOMPARE(back->width, table.width);
                QCOMPARE(back->rows, table.rows);
            }
        }
    }
};

// No application object is created; the tests work on text and bytes in memory alone.
QTEST_APPLESS_MAIN(TestCsvTable)
#include "tst_csv_table.moc"
