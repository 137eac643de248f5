#include "files/folder_listing.h"
#include "files/temporary_files.h"
#include "test_files.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using namespace zelm;

namespace {

QStringList namesOf(const files::ListedFiles& files)
{
    QStringList names;
    for (const files::ListedFile& file : files)
        names.append(file.fileName());
    return names;
}

}  // namespace

// Reading a folder into listed files (src/files/folder_listing).
class TestFolderListing : public QObject {
    Q_OBJECT
private slots:
    // Files only: no folder, pipe or hidden name, nor the owner file Word
    // and Excel keep beside an open document.
    void listsFilesOnly()
    {
        QTemporaryDir dir;
        for (const char* name : {"a.txt", "b.csv", "c.docx", "other.bin", ".hidden.txt", "~$c.docx"})
            testfiles::write(dir.filePath(name), "x");
        QVERIFY(QDir(dir.path()).mkdir("folder.txt"));
#ifndef Q_OS_WIN
        QCOMPARE(QProcess::execute("mkfifo", {dir.filePath("pipe.txt")}), 0);
#endif
        const files::Result<files::ListedFiles> read = files::readFolder(dir.path());
        QVERIFY(read);
        QStringList names = namesOf(*read);
        names.sort();
        QCOMPARE(names, (QStringList{"a.txt", "b.csv", "c.docx", "other.bin"}));
        for (const files::ListedFile& file : *read) {
            QVERIFY(file.spellable);
            QVERIFY(!file.link);
            QCOMPARE(file.path, dir.filePath(file.fileName()));
        }
    }

    // A link is listed, as a link (the run reports it and never reads it).
    void linkIsListedAsOne()
    {
#ifdef Q_OS_WIN
        QSKIP("links need a privilege on Windows");
#endif
        QTemporaryDir dir;
        testfiles::write(dir.filePath("target.txt"), "x");
        QVERIFY(QFile::link(dir.filePath("target.txt"), dir.filePath("link.txt")));
        const files::Result<files::ListedFiles> read = files::readFolder(dir.path());
        QVERIFY(read);
        const auto link = std::find_if(read->begin(), read->end(),
                                       [](const files::ListedFile& file) { return file.fileName() == "link.txt"; });
        QVERIFY(link != read->end());
        QVERIFY(link->link);
    }

    // What a killed run left is cleared by the same read that lists the
    // folder (one trip through the folder on a share): its temporary files
    // and notes, and the empty file a note reserved, which is not listed. A
    // live run's temporary file stays.
    void clearsWhatKilledRunsLeftAndListsNoneOfIt()
    {
        QTemporaryDir dir;
        zelm::files::RunTemporaries live;
        const QString liveTemporary = live.newTemporaryIn(dir.path());
        testfiles::write(liveTemporary, "an output in the making");
        testfiles::write(dir.filePath(".zelm-dead-1-a.tmp"), "plain text of a killed decryption");
        testfiles::write(dir.filePath(".zelm-dead-2-b.tmp.name"), "an_x.txt");
        testfiles::write(dir.filePath("an_x.txt"), QByteArray());  // the name it reserved
        testfiles::write(dir.filePath("a.txt"), "a source");
        const files::Result<files::ListedFiles> read = files::readFolder(dir.path());
        QVERIFY(read);
        QCOMPARE(namesOf(*read), QStringList{"a.txt"});
        QVERIFY(QFile::exists(liveTemporary));
        QVERIFY(QFile::exists(dir.filePath("a.txt")));
        for (const char* gone : {".zelm-dead-1-a.tmp", ".zelm-dead-2-b.tmp.name", "an_x.txt"})
            QVERIFY2(!QFile::exists(dir.filePath(gone)), gone);
    }

    void missingFolderIsUnreadable()
    {
        QTemporaryDir dir;
        const files::Result<files::ListedFiles> read = files::readFolder(dir.filePath("gone"));
        QVERIFY(!read);
        QCOMPARE(read.failure().cause, files::FailureCause::ReadFailed);
        QVERIFY(!read.failure().detail.isEmpty());
    }

    void neverASource_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("never");
        QTest::newRow("a source") << "a.txt" << false;
        QTest::newRow("hidden") << ".a.txt" << true;
        QTest::newRow("an owner file") << "~$doc.docx" << true;
        QTest::newRow("a tilde alone") << "~doc.docx" << false;
    }
    void neverASource()
    {
        QFETCH(QString, name);
        QFETCH(bool, never);
        QCOMPARE(files::isNeverASource(name), never);
    }

    // As Windows lists a folder: letter case aside, then by code unit.
    void sortedAsWindowsLists()
    {
        files::ListedFiles files;
        for (const char* name : {"b.txt", "A.txt", "a.txt", "_x.txt", "B.txt"})
            files.append({.path = QStringLiteral("/f/") + QString::fromLatin1(name)});
        files::sortAsWindowsLists(files);
        QCOMPARE(namesOf(files), (QStringList{"A.txt", "a.txt", "B.txt", "b.txt", "_x.txt"}));
    }
};

QTEST_APPLESS_MAIN(TestFolderListing)
#include "tst_folder_listing.moc"
