#include "files/source_file.h"
#include "test_files.h"

#include <QDateTime>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <atomic>
#include <thread>

using namespace zelm;
using files::FailureCause;
using Problem = std::optional<FailureCause>;  // what a reading says of a source it could not read

// Reading a source as one version (src/files/source_file): what a run hands
// its kinds.
class TestSourceFile : public QObject {
    Q_OBJECT
private slots:
    void wholeFileWithItsPermissions()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.txt");
        testfiles::write(path, "hello");
        const files::SourceBytes read = files::readSource(path, 5);
        QCOMPARE(read.problem, Problem());
        QVERIFY(read.bytes);
        QCOMPARE(*read.bytes, QByteArray("hello"));
        QVERIFY(!read.prefix);
#ifndef Q_OS_WIN
        // The mode as the open saw it, for the outputs: no second look.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        const auto mode = files::readSource(path, 5).permissions.mode;
        QVERIFY(mode);
        QCOMPARE(*mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
    }

    // A file over the size taken is refused; the start its kind asks for
    // comes from the same open, and nothing more is read.
    void tooLargeGivesItsStart_data()
    {
        QTest::addColumn<qint64>("prefixBytes");
        QTest::newRow("start asked for") << qint64(4);
        QTest::newRow("start larger than the file") << qint64(1'000'000);
        QTest::newRow("none asked for") << qint64(0);
    }
    void tooLargeGivesItsStart()
    {
        QFETCH(qint64, prefixBytes);
        QTemporaryDir dir;
        const QString path = dir.filePath("big.txt");
        const QByteArray bytes = QByteArray("abcdefgh").repeated(1000);
        testfiles::write(path, bytes);
        const files::SourceBytes read = files::readSource(path, 100, {.prefixIfTooLarge = prefixBytes});
        QVERIFY(read.tooLarge());
        QVERIFY(!read.bytes);
        QCOMPARE(read.prefix.has_value(), prefixBytes > 0);
        if (read.prefix)
            QCOMPARE(*read.prefix, bytes.left(prefixBytes));
    }

    // Entries that are no regular files: refused without being opened for
    // long (opening a pipe would wait for a writer for ever).
    void notARegularFile_data()
    {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("folder") << false;
        QTest::newRow("pipe") << true;
    }
    void notARegularFile()
    {
        QFETCH(bool, pipe);
        QTemporaryDir dir;
        const QString path = dir.filePath("notes.txt");
        if (pipe) {
#ifdef Q_OS_WIN
            QSKIP("named pipes do not live among files on Windows");
#endif
            QCOMPARE(QProcess::execute("mkfifo", {path}), 0);
        } else {
            QVERIFY(QDir(dir.path()).mkdir("notes.txt"));
        }
        const files::SourceBytes read = files::readSource(path, 1000);
        QVERIFY(!read.bytes);
#ifdef Q_OS_WIN
        // Windows refuses to open a folder as a file at all.
        QCOMPARE(read.problem, Problem(FailureCause::NoPermission));
#else
        QCOMPARE(read.problem, Problem(FailureCause::Other));
#endif
        QVERIFY(!read.why.isEmpty());
    }

    void missingOrALink()
    {
        QTemporaryDir dir;
        QCOMPARE(files::readSource(dir.filePath("gone.txt"), 1000).problem, Problem(FailureCause::Removed));
#ifndef Q_OS_WIN
        testfiles::write(dir.filePath("target.txt"), "x");
        QVERIFY(QFile::link(dir.filePath("target.txt"), dir.filePath("link.txt")));
        const files::SourceBytes read = files::readSource(dir.filePath("link.txt"), 1000);
        QCOMPARE(read.problem, Problem(FailureCause::Link));
        QVERIFY(!read.bytes);
#endif
    }

    // A stop request seen while reading ends it as a value, not a throw:
    // the run's loop tells a stopped file by it.
    void stopIsAValueNotAThrow()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.txt");
        testfiles::write(path, "hello");
        const std::atomic<bool> stop{true};
        files::SourceBytes read;
        try {
            read = files::readSource(path, 100, {.stop = files::StopCheck(&stop)});
        } catch (...) {
            QFAIL("the stop was thrown");
        }
        QVERIFY(read.stopped);
        QCOMPARE(read.problem, Problem());
        QVERIFY(!read.bytes);
    }

    // In a run, a file modified well after the run began is looked at once
    // more before it is taken; one left as it was is taken as read.
    void fileWrittenDuringTheRunIsStillTaken()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("s.txt");
        testfiles::write(path, "hello");
        const qint64 runStartedMs = QDateTime::currentMSecsSinceEpoch() - 5000;
        const files::SourceBytes read = files::readSource(path, 100, {.runStartedMs = runStartedMs});
        QCOMPARE(read.problem, Problem());
        QCOMPARE(*read.bytes, QByteArray("hello"));
    }

    // A program that opens the file anew for each piece it writes holds it
    // open for no lease to see, and may pause longer than the short pause
    // between two pieces: the run, begun after its second piece, reads the
    // file whole or says it is being written, never its first two pieces
    // alone as the file.
    void writerThatReopensForEachPieceIsNotTakenHalf()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows: the file is held open, writers kept out, for the pause; such a writer is not seen there");
#endif
        QTemporaryDir dir;
        const QString path = dir.filePath("s.txt");
        const auto append = [&path](const QByteArray& piece) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::Append));
            QCOMPARE(file.write(piece), piece.size());
        };
        append("piece 1\n");
        QThread::msleep(120);
        append("piece 2\n");
        const qint64 runStartedMs = QDateTime::currentMSecsSinceEpoch();
        std::thread writer([&] {
            QThread::msleep(120);
            append("end\n");
        });
        const files::SourceBytes read = files::readSource(path, 100, {.runStartedMs = runStartedMs});
        writer.join();
        if (read.problem)
            QCOMPARE(read.problem, Problem(FailureCause::Changing));
        else
            QCOMPARE(*read.bytes, QByteArray("piece 1\npiece 2\nend\n"));
    }
};

QTEST_APPLESS_MAIN(TestSourceFile)
#include "tst_source_file.moc"
