// Whose temporary files a sweep may clear away: only those of runs that no
// longer hold their owner file, whatever the files' times and the clocks
// say, and nothing that a reservation note names outside its own folder.
#include "aged_file.h"
#include "files/reservation_note.h"
#include "files/sweep.h"
#include "files/temporary_files.h"
#include "test_files.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using zelm::files::isPlainFileName;
using zelm::files::removeStaleTemporaries;
using zelm::files::RunTemporaries;

class TestSweep : public QObject {
    Q_OBJECT
private slots:
    // A run working on a share whose clock is a day behind this PC's: its
    // files look a day old, and still no other run removes them.
    void liveRunsFilesStayWhateverTheirAge()
    {
        QTemporaryDir dir;
        RunTemporaries live;
        const QString temporary = live.newTemporaryIn(dir.path());
        testfiles::write(temporary, "an output in the making");
        age(temporary, 24 * 3600);
        RunTemporaries other;  // another run of this same process, as an encryption beside a decryption
        other.newTemporaryIn(dir.path());
        removeStaleTemporaries(dir.path());
        QVERIFY(QFile::exists(temporary));
    }

    // A run on another PC: its lock never reaches this one (many shares keep
    // locks on the client), but it renews its owner file. Its files stay
    // however old they look, until its owner file has been silent for
    // minutes; then they go as a killed run's.
    void runSeenUnlockedStaysWhileItRenews_data()
    {
        QTest::addColumn<int>("ownerSilentSeconds");
        QTest::addColumn<bool>("kept");
        QTest::newRow("renewed just now") << 0 << true;
        QTest::newRow("renewed a minute ago") << 60 << true;
        QTest::newRow("silent for ten minutes") << 600 << false;
    }
    void runSeenUnlockedStaysWhileItRenews()
    {
        QFETCH(int, ownerSilentSeconds);
        QFETCH(bool, kept);
        QTemporaryDir dir;
        const QStringList files = {".zelm-far.owner", ".zelm-far-1-a.tmp", ".zelm-far-2-b.tmp.name", "an_x.txt"};
        testfiles::write(dir.filePath(files[0]), "zelm");  // held by nobody here
        testfiles::write(dir.filePath(files[1]), "an output in the making");
        testfiles::write(dir.filePath(files[2]), "an_x.txt");
        testfiles::write(dir.filePath(files[3]), QByteArray());  // the name it reserved
        for (const QString& name : files)
            age(dir.filePath(name), 3600);
        age(dir.filePath(files[0]), ownerSilentSeconds);
        removeStaleTemporaries(dir.path());
        QStringList left = testfiles::names(dir.path());
        QStringList expected = kept ? files : QStringList();
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
    }

    // A killed run's files go once its owner file has been silent for
    // minutes: with them the empty file that reserved a name, but never a
    // file the sweeping run listed. Where the owner file is gone, at once.
    void killedRunsFilesGo()
    {
        QTemporaryDir dir;
        testfiles::write(dir.filePath(".zelm-dead.owner"), "zelm");  // nobody holds it
        age(dir.filePath(".zelm-dead.owner"), 600);
        testfiles::write(dir.filePath(".zelm-dead-1-a.tmp"), "plain text of a killed decryption");
        testfiles::write(dir.filePath(".zelm-dead-2-b.tmp.name"), "fu_x.txt");
        testfiles::write(dir.filePath("fu_x.txt"), QByteArray());
        testfiles::write(dir.filePath(".zelm-dead-3-c.tmp.name"), "an_y.txt");
        testfiles::write(dir.filePath("an_y.txt"), QByteArray());
        testfiles::write(dir.filePath(".zelm-gone-1-d.tmp"), "its owner file is gone too");
        removeStaleTemporaries(dir.path(), {dir.filePath("an_y.txt")});
        QCOMPARE(testfiles::names(dir.path()), QStringList{"an_y.txt"});
    }

    // A note is a plain name in its own folder, or nothing is removed for it:
    // a note planted in a shared folder never deletes a file elsewhere.
    void reservationNoteNeverLeavesItsFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("plain");
        QTest::newRow("a plain name") << "an_x_2023-11-05_14-07-09.txt" << true;
        QTest::newRow("a Japanese name with spaces") << "fu_売上 表_2023-11-05_14-07-09 (2).csv" << true;
        QTest::newRow("up with a backslash") << "..\\victim1.txt" << false;
        QTest::newRow("up with a slash") << "../victim1.txt" << false;
        QTest::newRow("a drive") << "C:\\victim2.txt" << false;
        QTest::newRow("a drive-relative name") << "Z:victim3.txt" << false;
        QTest::newRow("a UNC path") << "\\\\server\\share\\victim.txt" << false;
        QTest::newRow("an absolute POSIX path") << "/tmp/victim.txt" << false;
        QTest::newRow("a device") << "CON" << false;
        QTest::newRow("a device with a suffix") << "nul.txt" << false;
        QTest::newRow("a numbered device") << "COM1.csv" << false;
        QTest::newRow("dot dot") << ".." << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("a line break") << "a\nb.txt" << false;
    }
    void reservationNoteNeverLeavesItsFolder()
    {
        QFETCH(QString, name);
        QFETCH(bool, plain);
        QCOMPARE(isPlainFileName(name), plain);
    }

    // The three notes found in a source folder: all three victims stay, and
    // the notes themselves go.
    void hostileNotesDeleteNothingElsewhere()
    {
        QTemporaryDir root;
        QDir(root.path()).mkpath("data/sub");
        const QString data = root.filePath("data/sub");
        testfiles::write(root.filePath("data/victim1.txt"), QByteArray());
        testfiles::write(root.filePath("victim2.txt"), QByteArray());
        const QStringList notes = {"../victim1.txt", "..\\victim1.txt", root.filePath("victim2.txt"),
                                   QDir::toNativeSeparators(root.filePath("victim2.txt"))};
        for (int i = 0; i < notes.size(); ++i) {
            const QString note = data + QStringLiteral("/.zelm-old%1.tmp.name").arg(i);
            testfiles::write(note, notes[i].toUtf8());
            age(note, 600);
        }
        removeStaleTemporaries(data);
        QVERIFY(QFile::exists(root.filePath("data/victim1.txt")));
        QVERIFY(QFile::exists(root.filePath("victim2.txt")));
        QCOMPARE(testfiles::names(data), QStringList{});
    }

    // A note too long to be one of ours is not read: it goes alone, and the
    // empty file its first line names stays.
    void oversizedNoteRemovesOnlyItself()
    {
        QTemporaryDir dir;
        QByteArray note = "fu_x.txt\n";
        note.append(zelm::files::maxReservationNoteBytes, 'x');
        testfiles::write(dir.filePath(".zelm-gone-1-a.tmp.name"), note);  // its owner file is gone
        testfiles::write(dir.filePath("fu_x.txt"), QByteArray());
        removeStaleTemporaries(dir.path());
        QCOMPARE(testfiles::names(dir.path()), QStringList{"fu_x.txt"});
    }
};

QTEST_APPLESS_MAIN(TestSweep)
#include "tst_sweep.moc"
