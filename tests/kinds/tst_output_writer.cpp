/*
 * Checks that writeNew() and copyNew() return the path they really used, never overwrite a file,
 * and throw WriteError without leaving a partial one. Each test works in its own temporary folder
 * and mostly judges by what is in it afterwards. FailingWriter replaces the writeChunk() step to
 * make a write stop half way.
 */
#include "kinds/output_writer.h"
#include "test_files.h"

#include <QTemporaryDir>
#include <QTest>

using zelm::kinds::OutputWriter;
using zelm::kinds::WriteError;

namespace {

// A disk that fills up after `budget` bytes.
class FailingWriter final : public OutputWriter {
public:
    explicit FailingWriter(qint64 budget) : budget_(budget) {}

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        if (budget_ <= 0)
            return -1;
        // With 1000 left, a request for 4000 writes 1000 and returns that short count; the next
        // call gets -1.
        const qint64 now = qMin(size, budget_);
        budget_ -= now;
        return device.write(data, now);
    }

private:
    qint64 budget_;
};

}  // namespace

class TestOutputWriter : public QObject {
    Q_OBJECT
private slots:
    void neverReplacesAFile()
    {
        QTemporaryDir dir;
        const QString wanted = dir.filePath("an_x_2023-11-05_14-07-09.txt");
        OutputWriter writer;
        QCOMPARE(writer.writeNew(wanted, "first"), wanted);
        // The number goes before the extension and starts at 2, as the plain name counts as the
        // first.
        QCOMPARE(writer.writeNew(wanted, "second"), dir.filePath("an_x_2023-11-05_14-07-09 (2).txt"));
        QCOMPARE(writer.writeNew(wanted, "third"), dir.filePath("an_x_2023-11-05_14-07-09 (3).txt"));
        QCOMPARE(testfiles::read(wanted), QByteArray("first"));
        QCOMPARE(testfiles::read(dir.filePath("an_x_2023-11-05_14-07-09 (2).txt")), QByteArray("second"));
        QCOMPARE(testfiles::names(dir.path()).size(), 3);  // no temporary file left
    }

    void failureHalfWayLeavesNothing()
    {
        QTemporaryDir dir;
        testfiles::write(dir.filePath("source.txt"), QByteArray(5000, 'a'));
        FailingWriter writer(1000);
        QVERIFY_THROWS_EXCEPTION(WriteError, writer.writeNew(dir.filePath("out.txt"), QByteArray(4000, 'x')));
        // The first writer has used up its budget, so the copy needs a fresh one.
        FailingWriter copier(1000);
        QVERIFY_THROWS_EXCEPTION(WriteError, copier.copyNew(dir.filePath("source.txt"), dir.filePath("copy.txt")));
        QCOMPARE(testfiles::names(dir.path()), QStringList{"source.txt"});
    }

    void copiesContentExactly()
    {
        QTemporaryDir dir;
        QByteArray bytes;
        // 7 is odd, so the pattern runs through all 256 byte values, NUL, CR and LF included.
        for (int i = 0; i < 3'000'000; ++i)
            bytes.append(static_cast<char>(i * 7));
        testfiles::write(dir.filePath("big.bin"), bytes);
        OutputWriter writer;
        const QString copy = writer.copyNew(dir.filePath("big.bin"), dir.filePath("ge_big.bin"));
        QCOMPARE(testfiles::read(copy), bytes);
    }

    void missingFolderFails()
    {
        QTemporaryDir dir;
        OutputWriter writer;
        // The folder "gone" is never created, and the writer must not create it.
        QVERIFY_THROWS_EXCEPTION(WriteError, writer.writeNew(dir.filePath("gone/out.txt"), "x"));
    }
};

QTEST_APPLESS_MAIN(TestOutputWriter)
#include "tst_output_writer.moc"
