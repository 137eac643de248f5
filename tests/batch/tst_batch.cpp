#include "key_file_forms.h"
#include "kinds/csv_file.h"
#include "kinds/word/docx_package.h"
#include "test_files.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace {

// The temporary folder goes away with the fixture, so paths taken from it are good only while it
// lives. root must stay declared before data, because members are initialised in that order and
// data is computed from root.
struct BatchFixture {
    QTemporaryDir root;
    QString data = root.filePath("data");

    // Both conf files are in place before the first run. Tests of a missing setting or another key
    // remove or overwrite them afterwards.
    BatchFixture()
    {
        QDir().mkpath(data);
        testfiles::write(root.filePath("conf/tt.hed"), "20231105141559");
        testfiles::write(root.filePath("conf/sys.hed"), "ge:true");
    }

    // The texts are already decoded and have plain \n line ends, so tests compare them the same
    // way on each platform.
    struct Result {
        int status;
        QString out;
        QString err;
    };
    // Blocks until the program ends. A relative argument such as "data" is found because the
    // working folder is root unless the caller names another one.
    Result run(const QStringList& arguments, const QString& program = QStringLiteral(ZELM_BATCH),
               const QString& workingFolder = QString(),
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) const
    {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(workingFolder.isEmpty() ? root.path() : workingFolder);
        process.start(program, arguments);
        // Waits at most 120000 ms, two minutes. The exit code and the streams are read only after
        // this, when the output is complete.
        process.waitForFinished(120000);
        // zelm-batch writes both streams in the system's encoding (CP932 on
        // Japanese Windows), with the platform's line ends.
        const auto read = [](const QByteArray& bytes) {
            // A decoder keeps state between calls, so each stream gets a new one and an incomplete
            // character at the end of one cannot spill into the other.
            QStringDecoder system(QStringDecoder::System);
            QString text = system(bytes);
            return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        };
        return {process.exitCode(), read(process.readAllStandardOutput()), read(process.readAllStandardError())};
    }
    void put(const QString& name, const QByteArray& bytes) const { testfiles::write(data + u'/' + name, bytes); }
    QStringList names() const { return testfiles::names(data); }
};

}  // namespace

class TestBatch : public QObject {
    Q_OBJECT
private slots:
    // The usage is asked for as zelm's is (tests/app): anywhere before "--".
    void help_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("--help") << QStringList{"--help"};
        QTest::newRow("-h after a command and a path") << QStringList{"encrypt", "data", "-h"};
        QTest::newRow("/? as Windows programs take it") << QStringList{"/?"};
    }
    void help()
    {
        QFETCH(QStringList, arguments);
        BatchFixture fixture;
        const auto result = fixture.run(arguments);
        QCOMPARE(result.status, 0);
        QVERIFY(result.out.startsWith(QStringLiteral("使い方: zelm-batch encrypt")));
        QVERIFY(result.err.isEmpty());
    }

    // "--" ends the options: a path after it may start with "-".
    void pathAfterTheEndOfOptions()
    {
        BatchFixture fixture;
        testfiles::write(fixture.root.filePath("-a.txt"), "x");
        const auto result = fixture.run({"encrypt", "--", "-a.txt"});
        QCOMPARE(result.status, 0);
        QVERIFY2(result.out.startsWith(QStringLiteral("-a.txt: 正常終了")), qPrintable(result.out + result.err));
        QVERIFY2(result.err.isEmpty(), qPrintable(result.err));  // "--" is no path left out
    }

    void couldNotStart_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("remove");  // a file of conf to remove first
        QTest::addColumn<QString>("said");    // on the error stream, read in the system's encoding
        QTest::newRow("no arguments") << QStringList{} << QString() << QStringLiteral("使い方");
        // What it needs is said before the usage: a command first.
        QTest::newRow("unknown command") << QStringList{"shred", "data"} << QString()
                                         << QStringLiteral(
                                                "最初に encrypt か decrypt を指定してください: shred\n\n使い方");
        QTest::newRow("a file without a command")
            << QStringList{"data/a.txt"} << QString()
            << QStringLiteral("最初に encrypt か decrypt を指定してください: data/a.txt\n\n使い方");
        QTest::newRow("no such folder") << QStringList{"encrypt", "nowhere"} << QString()
                                        << QStringLiteral("フォルダーかファイルが見つかりません: nowhere");
        QTest::newRow("no such files") << QStringList{"encrypt", "data/x.txt", "data/y.txt"} << QString()
                                       << QStringLiteral("見つかりません: x.txt ほか1件");
        QTest::newRow("a source to decrypt") << QStringList{"decrypt", "data/a.txt"} << QString()
                                             << QStringLiteral("anファイル(.txt .csv .docx)がありません");
        QTest::newRow("nothing listed") << QStringList{"decrypt", "data"} << QString()
                                        << QStringLiteral("anファイル(.txt .csv .docx)がありません");
        QTest::newRow("no ge setting") << QStringList{"encrypt", "data"} << "conf/sys.hed" << QStringLiteral("ge設定");
        QTest::newRow("no conf folder") << QStringList{"encrypt", "data"} << "conf"
                                        << QStringLiteral("conf フォルダーがありません");
        // What zelm says of the same command lines (tests/app), before the usage.
        QTest::newRow("a command without paths")
            << QStringList{"decrypt"} << QString()
            << QStringLiteral("decrypt のあとに、フォルダーかファイルを指定してください。\n\n使い方");
        QTest::newRow("an unknown option") << QStringList{"encrypt", "-x", "data"} << QString()
                                           << QStringLiteral("知らないオプションです: -x\n\n使い方");
    }
    void couldNotStart()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, remove);
        QFETCH(QString, said);
        BatchFixture fixture;
        fixture.put("a.txt", "x");
        if (remove == u"conf")
            QDir(fixture.root.filePath("conf")).removeRecursively();
        else if (!remove.isEmpty())
            QFile::remove(fixture.root.filePath(remove));
        const auto result = fixture.run(arguments);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
    }

    // A folder read that fails part way (a dropped connection to a share)
    // is never taken for a folder with fewer files: the run is refused, and
    // says why.
    void listingThatFailsPartWayRefusesTheRun_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("encryption") << "encrypt";
        QTest::newRow("decryption") << "decrypt";
    }
    void listingThatFailsPartWayRefusesTheRun()
    {
#ifndef ZELM_READDIR_FAILS
        QSKIP("needs the directory-read shim (Linux, without sanitizers)");
#else
        QFETCH(QString, direction);
        BatchFixture fixture;
        // The number is padded to two digits, giving an_f00_ to an_f29_. The an_ form makes the
        // files candidates for decryption too, so a shortened listing would still hold work to do.
        for (int i = 0; i < 30; ++i)
            fixture.put(QStringLiteral("an_f%1_2023-11-05_14-07-09.txt").arg(i, 2, 10, QChar(u'0')), "x");
        const QStringList before = fixture.names();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The loader reads LD_PRELOAD when a process starts. It is set in a copy of the
        // environment, so only the child gets the failing directory read and names() in this
        // process still lists the folder in full.
        environment.insert("LD_PRELOAD", QStringLiteral(ZELM_READDIR_FAILS));
        const auto result = fixture.run({direction, "data"}, QStringLiteral(ZELM_BATCH), QString(), environment);
        QCOMPARE(result.status, 2);
        QVERIFY2(result.err.contains(QStringLiteral("フォルダーを読み込めませんでした")), qPrintable(result.err));
        QCOMPARE(fixture.names(), before);
#endif
    }

    // Folders whose path is longer than Windows' old limit of 260 characters
    // are listed, read and written like any other, never replaced by the
    // working folder's files (which would be taken for the folder's).
    void longFolderPaths_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("259 characters") << 259;
        QTest::newRow("261 characters") << 261;
        QTest::newRow("400 characters") << 400;
    }
    void longFolderPaths()
    {
        QFETCH(int, length);
        BatchFixture fixture;
        // A decoy with the same name as one of the sources. If the program fell back to the
        // working folder, this file would be encrypted and the last check would find an an_ file
        // here.
        testfiles::write(fixture.root.filePath("memo.txt"), "the working folder's, never a source here");
        // Components of at most 100 characters (a name's limit is 255), each
        // beginning with a Japanese one, added up to exactly `length`.
        QString folder = QDir::toNativeSeparators(fixture.data);
        // Each part costs a separator and up to 100 characters, so the count is extra / 101
        // rounded up. With extra = 250 that is 350 / 101 = 3 parts.
        const qsizetype extra = length - folder.size();
        const qsizetype parts = (extra + 100) / 101;
        for (qsizetype i = 0; i < parts; ++i) {
            // The characters left after the separators are shared evenly, and the first parts take
            // one more until the remainder is used up. For extra = 250 and 3 parts, 247 characters
            // split into 83, 82 and 82, and with 3 separators that is 250 again.
            const qsizetype characters = (extra - parts) / parts + (i < (extra - parts) % parts ? 1 : 0);
            folder += QDir::separator() + u'長' + QString(characters - 1, u'x');
        }
        // Stops the test if the temporary path is already too long to be filled up to the wanted
        // length, since the row would then test another length than it names.
        QCOMPARE(folder.size(), length);
        QVERIFY(QDir().mkpath(folder));
        for (const QString name : {"memo.txt", "b.txt", "c.csv"})
            testfiles::write(folder + u'/' + name, "x");
        auto result = fixture.run({"encrypt", folder});
        QCOMPARE(result.status, 0);
        // Three lines for the files and one for the summary.
        QVERIFY2(result.out.count(QStringLiteral("正常終了")) == 4, qPrintable(result.out));
        QCOMPARE(QDir(folder).entryList({"an_*"}, QDir::Files).size(), 3);
        // The sources may still lie in the same folder, yet exactly three fu_ files are expected,
        // one for each an_ file.
        result = fixture.run({"decrypt", folder});
        QCOMPARE(result.status, 0);
        QCOMPARE(QDir(folder).entryList({"fu_*"}, QDir::Files).size(), 3);
        QCOMPARE(testfiles::read(fixture.root.filePath("memo.txt")),
                 QByteArray("the working folder's, never a source here"));
        QCOMPARE(QDir(fixture.root.path()).entryList({"an_*"}, QDir::Files), QStringList());
    }

    // Started in a folder without conf (a scheduled task starts in System32):
    // the conf beside the program is used, as the portable and installed
    // layouts have it.
    void confBesideTheProgram()
    {
        BatchFixture fixture;
        fixture.put("a.txt", "x");
        const QString programFolder = fixture.root.filePath("program");
        QVERIFY(QDir().mkpath(programFolder));
        // Moving conf instead of copying it leaves the one beside the program as the only conf in
        // the fixture.
        QVERIFY(QDir().rename(fixture.root.filePath("conf"), programFolder + "/conf"));
        // Taking the name from the built program keeps a platform suffix such as .exe.
        const QString program = programFolder + u'/' + QFileInfo(QStringLiteral(ZELM_BATCH)).fileName();
        QVERIFY(QFile::copy(QStringLiteral(ZELM_BATCH), program));
        // Adds the owner's execute right to the rights the copy already has, because on Unix the
        // process could not start without it.
        QFile(program).setPermissions(QFile(program).permissions() | QFileDevice::ExeOwner);
        QTemporaryDir elsewhere;  // the working folder, without conf
        // The data folder is passed as an absolute path, since "data" would be looked up in the
        // other working folder.
        const auto result = fixture.run({"encrypt", fixture.data}, program, elsewhere.path());
        QCOMPARE(result.status, 0);
        QCOMPARE(fixture.names().filter("an_a_").size(), 1);
        // The result log must land in the conf that was used, which shows that the program really
        // took the one beside it.
        QVERIFY(QFile::exists(programFolder + "/conf/result.hed"));
    }

    void tooManyFiles()
    {
        BatchFixture fixture;
        // With 201 files the whole run is refused. The unchanged count below shows that no file
        // was encrypted before the refusal.
        for (int i = 0; i < 201; ++i)
            fixture.put(QStringLiteral("f%1.csv").arg(i), "x");
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 2);
        QCOMPARE(fixture.names().size(), 201);
    }

    // Files are taken as a drop on the main window takes them: only those
    // given, in the listing's order, and what a run does not take is said.
    void filesGiven_data()
    {
        QTest::addColumn<QStringList>("given");    // names in data/
        QTest::addColumn<QStringList>("handled");  // the lines on standard output, summary excluded
        QTest::addColumn<QString>("leftOutLine");  // on the error stream; empty: none
        QTest::newRow("two sources") << QStringList{"b.csv", "a.txt"}
                                     << QStringList{QStringLiteral("a.txt: 正常終了"),
                                                    QStringLiteral("b.csv: 正常終了")}
                                     << QString();
        QTest::newRow("a source and another kind")
            << QStringList{"a.txt", "notes.pdf"} << QStringList{QStringLiteral("a.txt: 正常終了")}
            << QStringLiteral("1件は対象外です(対象外の種類1)");
        QTest::newRow("a source and its folder")
            << QStringList{"a.txt", "."} << QStringList{QStringLiteral("a.txt: 正常終了")}
            << QStringLiteral("1件は対象外です(フォルダー1)");
    }
    void filesGiven()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, handled);
        QFETCH(QString, leftOutLine);
        BatchFixture fixture;
        fixture.put("a.txt", "x");
        fixture.put("b.csv", "y");
        fixture.put("c.txt", "not given");
        fixture.put("notes.pdf", "%PDF");
        QStringList arguments{"encrypt"};
        for (const QString& name : given)
            arguments.append(name == u"." ? fixture.data : fixture.data + u'/' + name);
        const auto encrypted = fixture.run(arguments);
        QCOMPARE(encrypted.status, 0);
        QCOMPARE(encrypted.out.split(u'\n', Qt::SkipEmptyParts).mid(0, handled.size()), handled);
        QCOMPARE(encrypted.out.split(u'\n', Qt::SkipEmptyParts).size(), handled.size() + 1);
        if (leftOutLine.isEmpty())
            QVERIFY2(encrypted.err.isEmpty(), qPrintable(encrypted.err));
        else
            QVERIFY2(encrypted.err.contains(leftOutLine), qPrintable(encrypted.err));
        QVERIFY(fixture.names().filter("an_c_").isEmpty());

        // The an files given back by name decrypt, and nothing else does.
        const QStringList an = fixture.names().filter("an_");
        QCOMPARE(an.size(), handled.size());
        QStringList anPaths;
        for (const QString& name : an)
            anPaths.append(fixture.data + u'/' + name);
        const auto decrypted = fixture.run(QStringList{"decrypt"} + anPaths + QStringList{fixture.data + "/a.txt"});
        QCOMPARE(decrypted.status, 0);
        QCOMPARE(fixture.names().filter("fu_").size(), handled.size());
        QVERIFY2(decrypted.err.contains(QStringLiteral("1件は対象外です")), qPrintable(decrypted.err));
    }

    void roundTrip()
    {
        BatchFixture fixture;
        fixture.put("memo.txt", "\x83\x81\x83\x82\r\nline");  // Shift_JIS
        // The quoted comma, the blank row and the short last row are the cases a CSV reader can
        // lose. The check after decryption shows how each comes back.
        fixture.put("table.csv", "a,\"b,c\"\r\n\r\n1");
        fixture.put("doc.docx", zelm::kinds::word::buildDocument({"one", "", "tab\there"}));
        const auto encrypted = fixture.run({"encrypt", fixture.data});
        QCOMPARE(encrypted.status, 0);
        // The order is part of the check: .txt, .csv, then .docx, where sorting by name would put
        // doc.docx first.
        QCOMPARE(encrypted.out.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("memo.txt: 正常終了"), QStringLiteral("table.csv: 正常終了"),
                              QStringLiteral("doc.docx: 正常終了"), QStringLiteral("正常終了")}));
        QCOMPARE(fixture.names().filter("ge_").size(), 3);
        // The result log is in the system's encoding, with the platform's line ends.
        QStringDecoder system(QStringDecoder::System);
        QCOMPARE(QString(system(testfiles::read(fixture.root.filePath("conf/result.hed")))).replace("\r\n", "\n"),
                 QStringLiteral("memo.txt\n正常終了\n\ntable.csv\n正常終了\n\ndoc.docx\n正常終了\n\n"));
        // With the ge_ files gone, the results of decryption cannot have been taken from them.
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
        // The Shift_JIS input comes back as UTF-8, and its CR LF becomes the platform's line end.
        // No line end is added after the last line, unlike in the CSV file.
        QCOMPARE(testfiles::read(fixture.data + u'/' + fu.filter(".txt").front()),
                 QStringLiteral("メモ").toUtf8() + eol + "line");
        // The widest row has two cells, so the others are filled up to two: the blank row becomes
        // "," and "1" becomes "1,". The file starts with a UTF-8 byte order mark and the last row
        // gets a line end.
        QCOMPARE(testfiles::read(fixture.data + u'/' + fu.filter(".csv").front()), "\xEF\xBB\xBF"
                                                                                   "a,\"b,c\"" +
                                                                                       eol + "," + eol + "1," + eol);
        const auto paragraphs =
            zelm::kinds::word::readBodyParagraphs(testfiles::read(fixture.data + u'/' + fu.filter(".docx").front()));
        QStringList texts;
        // Testing paragraphs first means that a document that cannot be read gives an empty list
        // and a failed comparison, not an access to a missing value.
        for (qsizetype i = 0; paragraphs && i < paragraphs->size(); ++i)
            texts.append(paragraphs->at(i).toString());
        QCOMPARE(texts, (QStringList{"one", "", "tab\there"}));
    }

    void someFailed()
    {
        BatchFixture fixture;
        fixture.put("good.txt", "x");
        fixture.put("empty.txt", "");
        const auto result = fixture.run({"encrypt", "data"});
        // The empty file counts as an error of its own while good.txt is still encrypted, hence 1
        // and not the 2 of a refused run.
        QCOMPARE(result.status, 1);
        QVERIFY(result.out.contains(QStringLiteral("empty.txt: 文字数オーバー:空のファイルです")));
        QVERIFY(result.out.contains(QStringLiteral("正常終了:1  エラー:1")));
    }

    // Files from another PC: every one refused by this key, each with its
    // cause, the counts, and one line that says the key differs and where it is.
    void anotherPCsFiles()
    {
        BatchFixture fixture;
        fixture.put("a.txt", "一つ目のファイル");
        fixture.put("b.csv", "x,y\r\n1,2");
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        testfiles::write(fixture.root.filePath("conf/tt.hed"), "20240229235958");  // another PC's key
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 1);
        const QString refused = QStringLiteral(
            ": 復号化できませんでした:この PC の鍵で暗号化されたファイルではないか、ファイルが壊れています");
        QCOMPARE(result.out.count(refused), 2);
        QVERIFY2(result.out.contains(QStringLiteral("すべてエラー (復号化できませんでした)\n正常終了:0  エラー:2")),
                 qPrintable(result.out));
        QVERIFY2(result.out.contains(QStringLiteral("どのファイルもこの PC の鍵では復号化できませんでした")),
                 qPrintable(result.out));
        QVERIFY2(result.out.contains(QDir::toNativeSeparators(fixture.root.filePath("conf/tt.hed"))),
                 qPrintable(result.out));
        QVERIFY(fixture.names().filter("fu_").isEmpty());
    }

    // The line on the key comes whenever this key refused some of the files,
    // with their share; after this PC's key was replaced, it says so and
    // names the kept file. Files refused for another cause bring no line.
    void keyLineWheneverTheKeyRefusedSome_data()
    {
        QTest::addColumn<int>("good");       // files this key decrypts
        QTest::addColumn<int>("otherKeys");  // files whose digits no key of this PC fits
        QTest::addColumn<bool>("replaced");  // this PC's key file gave no key and was replaced before the run
        QTest::addColumn<QString>("line");   // how the line starts; empty: no line
        QTest::newRow("every file refused") << 0 << 2 << false << QStringLiteral("どのファイルもこの PC の鍵では");
        QTest::newRow("three of seven refused")
            << 4 << 3 << false << QStringLiteral("7件中3件のファイルはこの PC の鍵では");
        QTest::newRow("none refused, one damaged") << 2 << 0 << false << QString();
        QTest::newRow("refused after a replacement")
            << 2 << 1 << true << QStringLiteral("3件中1件のファイルはこの PC の鍵では");
    }
    void keyLineWheneverTheKeyRefusedSome()
    {
        QFETCH(int, good);
        QFETCH(int, otherKeys);
        QFETCH(bool, replaced);
        QFETCH(QString, line);
        BatchFixture fixture;
        const QString keyPath = fixture.root.filePath("conf/tt.hed");
        if (replaced)
            testfiles::write(keyPath, QStringLiteral("２０２３１１０５１４１５５９").toUtf8());
        for (int i = 0; i < std::max(good, 1); ++i)
            fixture.put(QStringLiteral("g%1.txt").arg(i), QStringLiteral("ファイル%1の本文").arg(i).toUtf8());
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        const QString firstAn = fixture.data + u'/' + fixture.names().front();
        if (otherKeys == 0)  // its digits cut short: damaged, whatever the key
            fixture.put("an_cut_2023-11-05_14-07-09.txt", testfiles::read(firstAn).chopped(1));
        if (good == 0)
            QVERIFY(QFile::remove(firstAn));
        for (int i = 0; i < otherKeys; ++i)
            fixture.put(QStringLiteral("an_other%1_2023-11-05_14-07-09.txt").arg(i),
                        "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 1);
        const QStringList lines =
            result.out.split(u'\n').filter(QStringLiteral("この PC の鍵では復号化できませんでした"));
        if (line.isEmpty()) {
            QVERIFY2(lines.isEmpty(), qPrintable(result.out));
            QVERIFY2(result.out.contains(QStringLiteral("ファイルが壊れています")), qPrintable(result.out));
            return;
        }
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.front().startsWith(line), qPrintable(result.out));
        QVERIFY2(lines.front().contains(QDir::toNativeSeparators(keyPath)), qPrintable(result.out));
        const QStringList kept = QDir(fixture.root.filePath("conf")).entryList({"tt.hed.unreadable-*"});
        QCOMPARE(kept.size(), replaced ? 1 : 0);
        QCOMPARE(lines.front().contains(QStringLiteral("この PC の鍵は、鍵ファイルから鍵を読み取れなかったため")),
                 replaced);
        QCOMPARE(lines.front().contains(QStringLiteral("別の PC の鍵")), !replaced);
        if (replaced)
            QVERIFY2(lines.front().contains(QDir::toNativeSeparators(fixture.root.filePath("conf/" + kept.front()))),
                     qPrintable(result.out));
    }

    // An an file too large to be read, or whose fu table would be, fails
    // alone with its cause: the files after it are decrypted.
    void tooLargeAnFilesFailAlone()
    {
        BatchFixture fixture;
        fixture.put("doc.docx", zelm::kinds::word::buildDocument({"after the tables"}));
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        const QByteArray bom = "\xEF\xBB\xBF";
        fixture.put("an_big_2023-11-05_14-07-09.csv", bom + QByteArray(zelm::kinds::maxCsvBytes, '1'));
        // Its short records are as wide as its first in the fu table: 200 MB.
        fixture.put("an_wide_2023-11-05_14-07-09.csv",
                    bom + QByteArray(480'000, ',') + "\r\n" + QByteArray("\"\"\r\n").repeated(420));
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 1);
        const QString tooLarge = QStringLiteral(": 復号化できませんでした:ファイルが大きすぎます\n");
        QVERIFY2(result.out.contains("an_big_2023-11-05_14-07-09.csv" + tooLarge), qPrintable(result.out));
        QVERIFY2(result.out.contains("an_wide_2023-11-05_14-07-09.csv" + tooLarge), qPrintable(result.out));
        QVERIFY2(result.out.contains(QStringLiteral("正常終了:1  エラー:2")), qPrintable(result.out));
        const QStringList fu = fixture.names().filter("fu_");
        QCOMPARE(fu.size(), 1);
        QVERIFY(fu.front().endsWith(".docx"));
    }

    // A file whose digits were cut or edited is told apart from digits that
    // another PC's key made.
    void damagedAndOtherKeysFilesToldApart()
    {
        BatchFixture fixture;
        fixture.put("a.txt", "一つ目のファイル");
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        const QString an = fixture.names().filter("an_").front();
        const QByteArray digits = testfiles::read(fixture.data + u'/' + an);
        for (const QString& name : fixture.names())
            QVERIFY(QFile::remove(fixture.data + u'/' + name));
        fixture.put("an_cut_2023-11-05_14-07-09.txt", digits.chopped(1));
        fixture.put("an_letter_2023-11-05_14-07-09.txt", QByteArray(digits).replace(10, 1, "x"));
        fixture.put("an_other_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 1);
        const QString damaged =
            QStringLiteral("ファイルが壊れています(数字が欠けているか、数字以外の文字が入っています)");
        const QString otherKey = QStringLiteral("この PC の鍵で暗号化されたファイルではないか");
        const QStringList lines = result.out.split(u'\n');
        const auto lineOf = [&](const char* name) {
            const QStringList found = lines.filter(QLatin1String(name));
            return found.isEmpty() ? QString() : found.front();
        };
        QVERIFY2(lineOf("an_cut_").contains(damaged), qPrintable(result.out));
        QVERIFY2(lineOf("an_letter_").contains(damaged), qPrintable(result.out));
        QVERIFY2(lineOf("an_other_").contains(otherKey), qPrintable(result.out));
    }

    // A key file that gives no key, whatever its form or encoding: kept
    // aside, a new key made and used, and the user told at once, in
    // Japanese, with both paths and how to go back to the old key. A key
    // that is one stays, and nothing is said of it.
    void keyFileThatGivesNoKey_data()
    {
        testfiles::addKeyFileForms();
    }
    void keyFileThatGivesNoKey()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, replaced);
        BatchFixture fixture;
        const QString keyPath = fixture.root.filePath("conf/tt.hed");
        testfiles::write(keyPath, content);
        fixture.put("a.txt", "x");
        const auto result = fixture.run({"encrypt", "data"});
        QCOMPARE(result.status, 0);
        QVERIFY2(!result.err.contains(QStringLiteral("key text")), qPrintable(result.err));
        const QStringList kept = QDir(fixture.root.filePath("conf")).entryList({"tt.hed.unreadable-*"});
        if (!replaced) {
            QCOMPARE(kept, QStringList());
            QCOMPARE(testfiles::read(keyPath), content);
            QVERIFY2(!result.err.contains(QStringLiteral("鍵")), qPrintable(result.err));
            return;
        }
        QCOMPARE(kept.size(), 1);
        const QString keptPath = fixture.root.filePath("conf/" + kept.front());
        QCOMPARE(testfiles::read(keptPath), content);
        const QByteArray newKey = testfiles::read(keyPath);
        QVERIFY2(newKey.size() == 14 && newKey != content, newKey.constData());
        for (const QString& path : {keptPath, keyPath})
            QVERIFY2(result.err.contains(QDir::toNativeSeparators(path)), qPrintable(result.err));
        QVERIFY2(result.err.contains(QStringLiteral("元の鍵の14桁の数字")), qPrintable(result.err));
    }

    // A key file in an unusual form is told of by the first run that finds
    // it, not by every run; the file stays as it is.
    // No key can be read or made (a conf folder that cannot be written): the
    // same words as the window's, its cause in the user's words; the
    // system's own text on a line of its own.
    void keyThatCannotBeMade()
    {
#ifdef Q_OS_WIN
        QSKIP("a read-only attribute does not keep files out of a Windows folder");
#else
        BatchFixture fixture;
        fixture.put("a.txt", "x");
        const QString conf = fixture.root.filePath("conf");
        QVERIFY(QFile::remove(conf + "/tt.hed"));
        const bool root = ::geteuid() == 0;
        const auto lock = [&](bool locked) {
            if (root)
                return QProcess::execute("chattr", {locked ? "+i" : "-i", conf}) == 0;
            return QFile::setPermissions(conf, locked ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                      : QFileDevice::Permissions(0x7700));
        };
        if (!lock(true))
            QSKIP("this file system keeps no folder from root (no immutable attribute)");
        const auto unlock = qScopeGuard([&] { lock(false); });
        const auto result = fixture.run({"encrypt", "data"});
        QCOMPARE(result.status, 2);
        const QString said = QStringLiteral("zelm-batch: 鍵ファイル「%1」を読み込むことも作成することもできません。\n"
                                            "原因：ファイルを保存できません")
                                 .arg(QDir::toNativeSeparators(conf + "/tt.hed"));
        QVERIFY2(result.err.contains(said), qPrintable(result.err));
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
#endif
    }

    void keyFileFormToldOnce()
    {
        BatchFixture fixture;
        const QString keyPath = fixture.root.filePath("conf/tt.hed");
        testfiles::write(keyPath, "20231105141559\r\n");
        fixture.put("a.txt", "x");
        const auto first = fixture.run({"encrypt", "data"});
        QCOMPARE(first.status, 0);
        QVERIFY2(first.err.contains(QDir::toNativeSeparators(keyPath)), qPrintable(first.err));
        const auto second = fixture.run({"encrypt", fixture.data + "/a.txt"});
        QCOMPARE(second.status, 0);
        QVERIFY2(!second.err.contains(QStringLiteral("tt.hed")), qPrintable(second.err));
        QCOMPARE(testfiles::read(keyPath), QByteArray("20231105141559\r\n"));
    }

    // What a key file holds besides its digits is said in words a user
    // knows, with what the program does about it; the file stays as it is.
    void keyFileFormNotice_data()
    {
        testfiles::addUnusualKeyFileForms();
    }
    void keyFileFormNotice()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, notice);
        BatchFixture fixture;
        const QString keyPath = fixture.root.filePath("conf/tt.hed");
        testfiles::write(keyPath, content);
        fixture.put("a.txt", "x");
        const auto result = fixture.run({"encrypt", "data"});
        QCOMPARE(result.status, 0);
        QCOMPARE(result.err, "zelm-batch: " + notice.arg(QDir::toNativeSeparators(keyPath)) + u'\n');
        QCOMPARE(testfiles::read(keyPath), content);
    }

    // After this PC's key file gave no key and was replaced, files this key
    // refuses are not called another PC's: the summary says the key was
    // replaced and where the old one was kept, in this run and the next;
    // once another key is put in the file, it no longer says so.
    void filesOfAReplacedKey()
    {
        BatchFixture fixture;
        // Digits no key decrypts (a count field that fits no block), as files of the old key are to the new one.
        fixture.put("an_old_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const QString keyPath = fixture.root.filePath("conf/tt.hed");
        testfiles::write(keyPath, QStringLiteral("２０２３１１０５１４１５５９").toUtf8());
        for (int run = 0; run < 2; ++run) {
            const auto result = fixture.run({"decrypt", "data"});
            QCOMPARE(result.status, 1);
            const QStringList kept = QDir(fixture.root.filePath("conf")).entryList({"tt.hed.unreadable-*"});
            QCOMPARE(kept.size(), 1);
            QVERIFY2(result.out.contains(QStringLiteral("この PC の鍵は、")), qPrintable(result.out));
            QVERIFY2(result.out.contains(QDir::toNativeSeparators(fixture.root.filePath("conf/" + kept.front()))),
                     qPrintable(result.out));
            QVERIFY2(!result.out.contains(QStringLiteral("別の PC の鍵")), qPrintable(result.out));
        }
        testfiles::write(keyPath, "20231105141559");  // the old key put back
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 1);
        QVERIFY2(result.out.contains(QStringLiteral("別の PC の鍵")), qPrintable(result.out));
        QVERIFY2(!result.out.contains(QStringLiteral("この PC の鍵は、")), qPrintable(result.out));
    }

    // Files from several folders, one of which takes no file (read-only;
    // as root, immutable): that folder's files fail with the cause, the
    // others are handled, and the run ends with some failed. That folder
    // alone is refused before anything is read.
    void folderThatCannotBeWrittenStopsOnlyItsFiles_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::newRow("encryption") << "encrypt";
        QTest::newRow("decryption") << "decrypt";
    }
    void folderThatCannotBeWrittenStopsOnlyItsFiles()
    {
#ifdef Q_OS_WIN
        QSKIP("a read-only attribute does not keep files out of a Windows folder");
#else
        QFETCH(QString, direction);
        BatchFixture fixture;
        const QStringList folders{"a", "b", "ro"};
        QStringList paths;
        for (const QString& folder : folders) {
            fixture.put(folder + "/x.txt", folder.toUtf8());
            paths.append("data/" + folder + "/x.txt");
        }
        if (direction == u"decrypt") {
            QCOMPARE(fixture.run(QStringList{"encrypt"} + paths).status, 0);
            paths.clear();
            for (const QString& folder : folders)
                paths.append("data/" + folder + u'/' +
                             testfiles::names(fixture.data + u'/' + folder).filter("an_").front());
        }
        const QString readOnly = fixture.data + "/ro";
        const bool root = ::geteuid() == 0;
        const auto lock = [&](bool locked) {
            if (root)
                return QProcess::execute("chattr", {locked ? "+i" : "-i", readOnly}) == 0;
            return QFile::setPermissions(readOnly, locked ? QFileDevice::ReadOwner | QFileDevice::ExeOwner
                                                          : QFileDevice::Permissions(0x7700));
        };
        if (!lock(true))
            QSKIP("this file system keeps no folder from root (no immutable attribute)");
        const auto unlock = qScopeGuard([&] { lock(false); });
        const QStringList before = testfiles::names(readOnly);

        const auto result = fixture.run(QStringList{direction} + paths);
        QCOMPARE(result.status, 1);
        QCOMPARE(result.out.count(QStringLiteral(": 正常終了")), 2);
        QVERIFY2(
            result.out.section(u'\n', 2, 2)
                .endsWith(QStringLiteral(":フォルダーに書き込めません(") + QDir::toNativeSeparators(readOnly) + u')'),
            qPrintable(result.out));
        QVERIFY2(result.out.contains(QStringLiteral("正常終了:2  エラー:1")), qPrintable(result.out));
        QVERIFY2(result.err.contains(QDir::toNativeSeparators(readOnly)), qPrintable(result.err));
        const QString made = direction == u"encrypt" ? QStringLiteral("an_") : QStringLiteral("fu_");
        for (const QString& folder : folders.first(2))
            QCOMPARE(testfiles::names(fixture.data + u'/' + folder).filter(made).size(), 1);
        QCOMPARE(testfiles::names(readOnly), before);

        const auto alone = fixture.run({direction, paths.back()});
        QCOMPARE(alone.status, 2);
        QVERIFY2(alone.err.contains(QStringLiteral("中断されました: フォルダーに書き込めません(") +
                                    QDir::toNativeSeparators(readOnly)),
                 qPrintable(alone.err));
#endif
    }

    // The manual's example messages are the lines the program writes for
    // those cases: an empty text, a table with a row wider than its first, a
    // damaged an file and one of another PC's key.
    void manualExamplesAreWhatTheProgramWrites()
    {
        const QString manual =
            QString::fromUtf8(testfiles::read(QStringLiteral(ZELM_TEST_DATA "/../../dist/conf/readme.txt")));
        QVERIFY(!manual.isEmpty());
        BatchFixture fixture;
        fixture.put("empty.txt", "");
        fixture.put("wide.csv", "a,b\r\nc,d,e\r\n");
        fixture.put("good.txt", "一つ目のファイル");
        const auto encrypted = fixture.run({"encrypt", "data"});
        QCOMPARE(encrypted.status, 1);
        QStringList written;
        for (const QString& line : encrypted.out.split(u'\n'))
            if (line.startsWith(u"empty.txt: ") || line.startsWith(u"wide.csv: "))
                written.append(line.section(QStringLiteral(": "), 1));
        QCOMPARE(written.size(), 2);

        const QString an = fixture.names().filter("an_good_").front();
        const QByteArray digits = testfiles::read(fixture.data + u'/' + an);
        for (const QString& name : fixture.names())
            QVERIFY(QFile::remove(fixture.data + u'/' + name));
        fixture.put("an_cut_2023-11-05_14-07-09.txt", digits.chopped(1));
        fixture.put("an_other_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const auto decrypted = fixture.run({"decrypt", "data"});
        for (const QString& line : decrypted.out.split(u'\n'))
            if (line.startsWith(u"an_cut_") || line.startsWith(u"an_other_"))
                written.append(line.section(QStringLiteral(": "), 1));
        QCOMPARE(written.size(), 4);
        for (const QString& message : written)
            QVERIFY2(manual.contains(QStringLiteral("  ") + message + u'\n'), qPrintable(message));
    }

    // The editor notes say what a Notepad "Unicode" (UTF-16) or a UTF-32
    // source comes back as: UTF-8 with a byte-order mark, as decrypted here.
    void editorNotesSayWhatUnicodeSourcesComeBackAs()
    {
        const QString notes =
            QString::fromUtf8(testfiles::read(QStringLiteral(ZELM_TEST_DATA "/../../dist/conf/texteditor.txt")));
        QVERIFY(
            notes.contains(QStringLiteral("UTF-16 と UTF-32 のファイルは、復号化すると BOM 付きの UTF-8 で戻ります")));
        BatchFixture fixture;
        fixture.put("le.txt", QByteArray("\xFF\xFE\x42\x30\x0D\x00\x0A\x00", 8));  // あ CR LF
        fixture.put("w.txt", QByteArray("\xFF\xFE\x00\x00\x42\x30\x00\x00", 8));   // あ
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        for (const QString& name : fixture.names())
            if (!name.startsWith(u"an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        QCOMPARE(fixture.run({"decrypt", "data"}).status, 0);
        const QStringList decrypted = fixture.names().filter(QStringLiteral("fu_"));
        QCOMPARE(decrypted.size(), 2);
        for (const QString& name : decrypted)
            QVERIFY2(testfiles::read(fixture.data + u'/' + name).startsWith("\xEF\xBB\xBF\xE3\x81\x82"),
                     qPrintable(name));
    }

    // A decryption ended by a file it cannot read prints, after the files
    // handled and the failed one, each file it did not reach, then the
    // headline and the count line as the window's summary has them, and the
    // line on the key where this key refused some of the run's files.
    void readFailureTellsWhatWasNotReached_data()
    {
        QTest::addColumn<bool>("refusedBefore");  // a file this key refuses comes before the unreadable one
        QTest::newRow("a good file before") << false;
        QTest::newRow("a good and a refused file before") << true;
    }
    void readFailureTellsWhatWasNotReached()
    {
        QFETCH(bool, refusedBefore);
        BatchFixture fixture;
        fixture.put("a.txt", "一つ目のファイル");
        QCOMPARE(fixture.run({"encrypt", "data"}).status, 0);
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.data + u'/' + name));
        const QString good = fixture.names().front();
        if (refusedBefore)
            fixture.put("an_r_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF" + QByteArray(200, '9'));
        fixture.put("an_b_2023-11-05_14-07-09.docx", "not a Word document");
        fixture.put("an_c_2023-11-05_14-07-09.docx", "never reached");
        fixture.put("an_d_2023-11-05_14-07-09.docx", "nor this one");
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 3);
        QStringList expected{good + QStringLiteral(": 正常終了")};
        if (refusedBefore)
            expected.append(QStringLiteral("an_r_2023-11-05_14-07-09.txt: 復号化できませんでした:") +
                            QStringLiteral("この PC の鍵で暗号化されたファイルではないか、ファイルが壊れています"));
        expected += QStringList{
            QStringLiteral("an_b_2023-11-05_14-07-09.docx: ファイル読み込みError:Word文書(.docx)ではありません"),
            QStringLiteral("an_c_2023-11-05_14-07-09.docx: 未処理(実行が中断されました)"),
            QStringLiteral("an_d_2023-11-05_14-07-09.docx: 未処理(実行が中断されました)"),
            QStringLiteral("ファイル読み込みError"),
            refusedBefore ? QStringLiteral("正常終了:1  エラー:2") : QStringLiteral("正常終了:1  エラー:1")};
        QStringList lines = result.out.split(u'\n', Qt::SkipEmptyParts);
        if (refusedBefore) {
            QVERIFY2(!lines.isEmpty() && lines.last().startsWith(QStringLiteral(
                                             "5件中1件のファイルはこの PC の鍵では復号化できませんでした")),
                     qPrintable(result.out));
            lines.removeLast();
        }
        QCOMPARE(lines, expected);
    }

    void readFailureEndsDecryption()
    {
        BatchFixture fixture;
        fixture.put("an_x_2023-11-05_14-07-09.docx", "not a Word document");
        fixture.put("an_y_2023-11-05_14-07-09.docx", "not one either");
        const auto result = fixture.run({"decrypt", "data"});
        QCOMPARE(result.status, 3);
        QVERIFY(result.out.contains(QStringLiteral("ファイル読み込みError")));
        // One file's line, the second file's as not reached (untouched), the summary and its counts.
        QCOMPARE(result.out.count(u'\n'), 4);
        QVERIFY2(result.out.contains(QStringLiteral("an_y_2023-11-05_14-07-09.docx: 未処理(実行が中断されました)\n")),
                 qPrintable(result.out));
    }
};

// Makes a main with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestBatch)
#include "tst_batch.moc"
