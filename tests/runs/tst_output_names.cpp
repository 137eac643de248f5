#include "runs/output_names.h"
#include "runs/run_file.h"

#include <QTest>

using namespace zelm;
using namespace zelm::runs;

class TestOutputNames : public QObject {
    Q_OBJECT
private slots:
    void timeStampForm()
    {
        QCOMPARE(timeStamp(QDateTime(QDate(2023, 11, 5), QTime(14, 7, 9))), QStringLiteral("2023-11-05_14-07-09"));
        // The year is padded to four digits, so the stamp keeps its fixed width: 10 for the date,
        // 1 for the underscore, 8 for the time.
        QCOMPARE(timeStamp(QDateTime(QDate(987, 1, 2), QTime(0, 0, 0))).size(), 19);
    }

    void names_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("an");
        QTest::addColumn<QString>("ge");
        QTest::addColumn<QString>("fu");
        QTest::newRow("report") << "report.txt"
                                << "an_report_2023-11-05_14-07-09.txt"
                                << "ge_report_2023-11-05_14-07-09.txt"
                                << "fu_report_2023-11-06_08-30-00.txt";
        QTest::newRow("売上") << "売上.csv"
                              << "an_売上_2023-11-05_14-07-09.csv"
                              << "ge_売上_2023-11-05_14-07-09.csv"
                              << "fu_売上_2023-11-06_08-30-00.csv";
        QTest::newRow("a.b") << "a.b.docx"
                             << "an_a.b_2023-11-05_14-07-09.docx"
                             << "ge_a.b_2023-11-05_14-07-09.docx"
                             << "fu_a.b_2023-11-06_08-30-00.docx";
        QTest::newRow("memo.txt") << "memo.txt"
                                  << "an_memo_2023-11-05_14-07-09.txt"
                                  << "ge_memo_2023-11-05_14-07-09.txt"
                                  << "fu_memo_2023-11-06_08-30-00.txt";
        QTest::newRow("memo.csv, same second") << "memo.csv"
                                               << "an_memo_2023-11-05_14-07-09.csv"
                                               << "ge_memo_2023-11-05_14-07-09.csv"
                                               << "fu_memo_2023-11-06_08-30-00.csv";
        QTest::newRow("upper-case suffix") << "REPORT.TXT"
                                           << "an_REPORT_2023-11-05_14-07-09.txt"
                                           << "ge_REPORT_2023-11-05_14-07-09.TXT"
                                           << "fu_REPORT_2023-11-06_08-30-00.txt";
    }
    void names()
    {
        QFETCH(QString, source);
        QFETCH(QString, an);
        QFETCH(QString, ge);
        QFETCH(QString, fu);
        const PathParts parts = PathParts::of("/f/" + source);
        const QString kindSuffix = parts.suffix.toLower();
        const PathParts anParts = anName(parts, "2023-11-05_14-07-09", kindSuffix);
        QCOMPARE(anParts.path(), "/f/" + an);
        const PathParts geParts = geName(parts, "2023-11-05_14-07-09");
        QCOMPARE(geParts.path(), "/f/" + ge);
        const auto inner = innerStem(anParts.stem);
        QVERIFY(inner.has_value());
        const PathParts fuParts = fuName(anParts, *inner, "2023-11-06_08-30-00", anParts.suffix);
        QCOMPARE(fuParts.path(), "/f/" + fu);
        // Handed on as parts, each name is what cutting its path would give.
        for (const PathParts& made : {anParts, geParts, fuParts}) {
            const PathParts cut = PathParts::of(made.path());
            QCOMPARE(made.folder, cut.folder);
            QCOMPARE(made.stem, cut.stem);
            QCOMPARE(made.suffix, cut.suffix);
        }
    }

    void recognition_data()
    {
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("inner");  // null: not recognised
        QTest::newRow("report") << "an_report_2023-11-05_14-07-09"
                                << "report";
        QTest::newRow("underscore inside") << "an_a_b_2023-11-05_14-07-09"
                                           << "a_b";
        QTest::newRow("one character") << "an_1_2023-11-05_14-07-09"
                                       << "1";
        // A run's own name: the source's whole stem before the run's stamp, a date of its own kept.
        QTest::newRow("a date of its own is kept") << "an_sales_2020-12_east_2023-11-05_14-07-09"
                                                   << "sales_2020-12_east";
        QTest::newRow("dated minutes") << QStringLiteral("an_議事録_2024-04_第1回_2023-11-05_14-07-09")
                                       << QStringLiteral("議事録_2024-04_第1回");
        QTest::newRow("dated, with a free-name number")
            << QStringLiteral("an_議事録_2024-05_第2回_2023-11-05_14-07-09 (12)")
            << QStringLiteral("議事録_2024-05_第2回");
        // Without a whole stamp at the end, the first date-like group ends it.
        QTest::newRow("no whole stamp: the first date-like group ends it") << "an_sales_2020-12_east_2023-11-05"
                                                                           << "sales";
        QTest::newRow("a stamp in other digits is no run's")
            << QStringLiteral("an_x_2020-12_2023-11-05_１４-07-09") << QStringLiteral("x");
        QTest::newRow("full-width digits count") << QStringLiteral("an_売上_２０２０-１２") << QStringLiteral("売上");
        QTest::newRow("group at the start is kept") << "an__2020-12_2023-11-05_14-07-09"
                                                    << "_2020-12";
        QTest::newRow("a ge file encrypted again") << "an_ge_report_2023-11-05_14-07-09_2023-11-06_08-30-00"
                                                   << "ge_report_2023-11-05_14-07-09";
        QTest::newRow("with a free-name number") << "an_report_2023-11-05_14-07-09 (2)"
                                                 << "report";
        QTest::newRow("no group") << "an_notes" << QString();
        QTest::newRow("time stamp cut short") << "an_x_2023-1" << QString();
        QTest::newRow("upper-case prefix") << "AN_x_2023-11-05_14-07-09"
                                           << "x";
        QTest::newRow("mixed-case prefix") << "An_x_2023-11-05_14-07-09"
                                           << "x";
        QTest::newRow("upper-case prefix further in") << "xAN_y_2023-11-05_14-07-09" << QString();
        QTest::newRow("prefix further in") << "xan_y_2023-11-05_14-07-09"
                                           << "y";
        // Any character a file system allows, a line feed too, comes back.
        QTest::newRow("line feed in the middle") << "an_a\nb_2023-11-05_14-07-09"
                                                 << "a\nb";
        QTest::newRow("only a line feed") << "an_\n_2023-11-05_14-07-09"
                                          << "\n";
        QTest::newRow("digits above U+FFFF count")
            << QString::fromUcs4(U"an_x_\U0001D7CE\U0001D7CF\U0001D7D0\U0001D7D1-\U0001D7D2\U0001D7D3") << "x";
        QTest::newRow("a character above U+FFFF as the middle")
            << QString::fromUcs4(U"an_\U00020BB7_2023-11-05_14-07-09") << QString::fromUcs4(U"\U00020BB7");
    }
    void recognition()
    {
        QFETCH(QString, stem);
        QFETCH(QString, inner);
        const auto found = innerStem(stem);
        // A run reads a file's name once, as it takes the file up, and decides by what it read.
        const RunFile step(files::ListedFile{.path = QStringLiteral("/f/") + stem + QStringLiteral(".txt")}, 0,
                           QDateTime());
        QCOMPARE(step.innerStem, found);
        QCOMPARE(isEncryptedStem(stem, step.innerStem), isEncryptedStem(stem));
        if (inner.isNull()) {
            QVERIFY(!found.has_value());
        } else {
            QVERIFY(found.has_value());
            QCOMPARE(*found, inner);
            QCOMPARE(fuName({}, *found, "2023-11-06_08-30-00", ".txt").path().count(QStringLiteral("__2023-11-06")), 0);
        }
    }
};

QTEST_APPLESS_MAIN(TestOutputNames)
#include "tst_output_names.moc"
