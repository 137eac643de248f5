#include "kinds/docx_package.h"
#include "test_files.h"

#include <QProcess>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct BatchFixture {
    QTemporaryDir root;
    QString data = root.filePath("data");

    BatchFixture()
    {
        QDir().mkpath(data);
        testfiles::write(root.filePath("conf/tt.hed"), "20231105141559");
        testfiles::write(root.filePath("conf/sys.hed"), "ge:true");
    }

    struct Result {
        int status;
        QString out;
    };
    Result run(const QStringList& arguments) const
    {
        QProcess process;
        process.setWorkingDirectory(root.path());
        process.start(QStringLiteral(ZELM_BATCH), arguments);
        process.waitForFinished(120000);
        // zelm-batch writes in the system's encoding (CP932 on Japanese
        // Windows), with the platform's line ends.
        QStringDecoder system(QStringDecoder::System);
        QString out = system(process.readAllStandardOutput());
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return {process.exitCode(), out};
    }
    void put(const QString& name, const QByteArray& bytes) const { testfiles::write(data + u'/' + name, bytes); }
    QStringList names() const { return testfiles::names(data); }
};

}  // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    void help()
    {
        BatchFixture fixture;
        const auto result = fixture.run({"--help"});
        QCOMPARE(result.status, 0);
        QVERIFY(result.out.contains(QStringLiteral("使い方")));
        QVERIFY(result.out.contains("Usage"));
    }

    void couldNotStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("remove");  // a file of conf to remove first
        QTest::newRow("no arguments") << QStringList{} << QString();
        QTest::newRow("unknown command") << QStringList{"shred", "data"} << QString();
        QTest::newRow("no such folder") << QStringList{"encrypt", "nowhere"} << QString();
        QTest::newRow("nothing listed") << QStringList{"decrypt", "data"} << QString();
        QTest::newRow("no ge setting") << QStringList{"encrypt", "data"} << "conf/sys.hed";
        QTest::newRow("no conf folder") << QStringList{"encrypt", "data"} << "conf";
    }
    void couldNotStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, remove);
        BatchFixture fixture;
        fixture.put("a.txt", "x");
        if (remove == u"conf")
            QDir(fixture.root.filePath("conf")).removeRecursively();
        else if (!remove.isEmpty())
            QFile::remove(fixture.root.filePath(remove));
        QCOMPARE(fixture.run(arguments).status, 2);
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
    }

    void tooManyFiles()
    {
        BatchFixture fixture;
        for (int i = 0; i < 201; ++i)
            fixture.put(QStringLiteral("f%1.csv").arg(i), "x");
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 2);
        QCOMPARE(fixture.names().size(), 201);
    }

    void roundTrip()
    {
        BatchFixture fixture;
        fixture.put("memo.txt", "\x83\x81\x83\x82\r\nline");  // Shift_JIS
        fixture.put("table.csv", "a,\"b,c\"\r\n\r\n1");
        fixture.put("doc.docx", zelm::kinds::docx::buildDocument({"one", "", "tab\there"}));
        const auto encrypted = fixture.run({"encrypt", fixture.data});
        QCOMPARE(encrypted.status, 0);
        QCOMPARE(encrypted.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("memo.txt: 正常終了"), QStringLiteral("table.csv: 正常終了"), QStringLiteral("doc.docx: 正常終了"),
                              QStringLiteral("正常終了")}));
        QCOMPARE(fixture.names().filter("ge_").size(), 3);
        // The result log is in the system's encoding, with the platform's line ends.
        QStringDecoder system(QStringDecoder::System);
        QCOMPARE(QString(system(testfiles::read(fixture.root.filePath("conf/result.hed")))).replace("\r\n", "\n"),
                 QStringLiteral("memo.txt\n正常終了\n\ntable.csv\n正常終了\n\ndoc.docx\n正常終了\n\n"));
        for (const QString& ge : fixture.names().filter("ge_"))
            QFile::remove(fixture.data + u'/' + ge);

        const auto decrypted = fixture.run({"decrypt", fixture.data});
        QCOMPARE(decrypted.status, 0);
        const QStringList fu = fixture.names().filter("fu_");
        QCOMPARE(fu.size(), 3);
        // The platform's line end: CR LF on Windows.
#ifdef Q_OS_WIN
        const QByteArray eol = "\r\n";
#else
        const QByteArray eol = "\n";
#endif
        QCOMPARE(testfiles::read(fixture.data + u'/' + fu.filter(".txt").front()), QStringLiteral("メモ").toUtf8() + eol + "line");
        QCOMPARE(testfiles::read(fixture.data + u'/' + fu.filter(".csv").front()),
                 "\xEF\xBB\xBF" "a,\"b,c\"" + eol + "," + eol + "1," + eol);
        QCOMPARE(zelm::kinds::docx::readBodyParagraphs(testfiles::read(fixture.data + u'/' + fu.filter(".docx").front())).toList(),
                 (QStringList{"one", "", "tab\there"}));
    }

    void someFailed()
    {
        BatchFixture fixture;
        fixture.put("good.txt", "x");
        fixture.put("empty.txt", "");
        const auto result = fixture.run({"encrypt", "data"});
        QCOMPARE(result.status, 1);
        QVERIFY(result.out.contains(QStringLiteral("empty.txt: 文字数オーバー:文字数を確認してください")));
        QVERIFY(result.out.contains(QStringLiteral("正常終了:1  エラー:1")));
    }

    void readFailureEndsDecryption()
    {
        BatchFixture fixture;
        fixture.put("an_x_2023-11-05_14-07-09.docx", "not a Word document");
        fixture.put("an_y_2023-11-05_14-07-09.docx", "not one either");
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 3);
        QVERIFY(result.out.contains(QStringLiteral("ファイル読み込みError")));
        QCOMPARE(result.out.count(u'\n'), 2);  // one file's line and the summary: the second file untouched
    }
};

QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
