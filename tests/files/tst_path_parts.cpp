/*
 * Checks how a path is split into folder, stem and suffix: each data row holds a path and its
 * three expected parts, and the test compares them with what PathParts::of returns.
 */
#include "files/path_parts.h"

#include <QTest>

using zelm::files::PathParts;

class TestPathParts : public QObject {
    Q_OBJECT
private slots:
    void pathParts_data()
    {
        // Each row below streams its values in the order of these columns.
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("stem");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("plain") << "/d/report.txt"
                               << "/d"
                               << "report"
                               << ".txt";
        // Only the last dot starts the suffix, which keeps that dot: "a.b.docx" gives "a.b" and
        // ".docx".
        QTest::newRow("two dots") << "/d/a.b.docx"
                                  << "/d"
                                  << "a.b"
                                  << ".docx";
        // A dot that opens the name starts no suffix, or the stem would be empty.
        QTest::newRow("only a leading dot") << "/d/.txt"
                                            << "/d"
                                            << ".txt"
                                            << "";
        QTest::newRow("no dot") << "/d/README"
                                << "/d"
                                << "README"
                                << "";
#ifdef Q_OS_WIN
        QTest::newRow("windows separators") << "C:\\d\\売上.csv"
                                            << "C:\\d"
                                            << "売上"
                                            << ".csv";
#else
        // Outside Windows only "/" separates folders; splitting at the backslash would wrongly
        // give the stem "売上".
        QTest::newRow("a backslash is part of a name") << "/d/link\\売上.csv"
                                                       << "/d"
                                                       << "link\\売上"
                                                       << ".csv";
#endif
        // The suffix keeps its case.
        QTest::newRow("upper-case suffix") << "/d/REPORT.TXT"
                                           << "/d"
                                           << "REPORT"
                                           << ".TXT";
    }
    void pathParts()
    {
        QFETCH(QString, path);
        const PathParts parts = PathParts::of(path);
        QTEST(parts.folder, "folder");
        QTEST(parts.stem, "stem");
        QTEST(parts.suffix, "suffix");
    }
};

QTEST_APPLESS_MAIN(TestPathParts)
#include "tst_path_parts.moc"
