// A run's claims on the folders it writes in: its owner file, made once,
// renewed while the run lives and gone with it; the claim as the one proof
// that a folder takes files.
#include "aged_file.h"
#include "files/failure.h"
#include "files/folder_probes.h"
#include "files/temporary_files.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using zelm::files::RunTemporaries;

class TestTemporaryFiles : public QObject {
    Q_OBJECT
private slots:
    // A live run renews its owner file: aged by hand, it is fresh again a
    // moment later (the run renews every few milliseconds here).
    void liveRunRenewsItsOwnerFile()
    {
        QTemporaryDir dir;
        RunTemporaries live(std::chrono::milliseconds(20));
        live.newTemporaryIn(dir.path());
        const QStringList owners = QDir(dir.path()).entryList({"*.owner"}, QDir::Files | QDir::Hidden);
        QCOMPARE(owners.size(), 1);
        const QString owner = dir.filePath(owners.front());
        age(owner, 3600);
        QTRY_VERIFY(QFileInfo(owner).lastModified().secsTo(QDateTime::currentDateTime()) < 60);
        QCOMPARE(testfiles::read(owner), QByteArray("zelm"));
    }

    // The owner files go with the run; nothing of it is left in the folder.
    void runLeavesNothingBehind()
    {
        QTemporaryDir dir;
        {
            RunTemporaries run;
            QVERIFY(run.newTemporaryIn(dir.path()).startsWith(dir.path() + "/.zelm-"));
            QCOMPARE(testfiles::names(dir.path()).size(), 1);  // its owner file
            QVERIFY(qAbs(run.fileSystemNow(dir.path()).msecsTo(QDateTime::currentDateTimeUtc())) < 5000);
        }
        QCOMPARE(testfiles::names(dir.path()), QStringList{});
    }

    // Claiming a folder is the one proof that it takes files: its owner file,
    // made once however often the run asks, and nothing else left there;
    // where no file can be made, the system's reason and nothing claimed.
    void claimIsTheProofOfWriting()
    {
        QTemporaryDir dir;
        RunTemporaries run;
        QCOMPARE(run.claimFolder(dir.path()), std::nullopt);
        const QStringList claimed = testfiles::names(dir.path());
        QCOMPARE(claimed.size(), 1);
        QVERIFY2(claimed.front().endsWith(".owner"), qPrintable(claimed.front()));
        QCOMPARE(run.claimFolder(dir.path() + "/"), std::nullopt);
        QCOMPARE(testfiles::names(dir.path()), claimed);

        const QString missing = dir.filePath("gone");
        const std::optional<QString> why = run.claimFolder(missing);
        QVERIFY(why && !why->isEmpty());
        QCOMPARE(why, zelm::files::whyNotWritable(missing));  // what the listing's check says, word for word
        QVERIFY_THROWS_EXCEPTION(zelm::files::WriteError, run.newTemporaryIn(missing));
    }
};

QTEST_APPLESS_MAIN(TestTemporaryFiles)
#include "tst_temporary_files.moc"
