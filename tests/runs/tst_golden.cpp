// The stored format, pinned: encrypted files made by version 1.0.0 under two
// fixed keys and a fixed clock (tests/data/golden). Sources must encrypt to
// exactly those bytes, and those files must decrypt to exactly the expected
// outputs. The expectations are the files themselves; a change to the block
// layout, the rotation or the unit layout fails here.
#include "cipher/key_params.h"
#include "config/conf_folder.h"
#include "kinds/qt_cipher.h"
#include "runs/decrypt_run.h"
#include "runs/encrypt_run.h"
#include "test_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <zip.h>

using namespace zelm;

namespace {

const QString goldenFolder = QStringLiteral(ZELM_TEST_DATA "/golden");
const QStringList kindSuffixes = {QStringLiteral(".txt"), QStringLiteral(".csv"), QStringLiteral(".docx")};

// One entry of a zip package, read with libzip directly (empty when missing).
QByteArray zipEntry(const QString& packagePath, const char* entryName)
{
    const QByteArray path = QFile::encodeName(packagePath);
    int error = 0;
    zip_t* archive = zip_open(path.constData(), ZIP_RDONLY, &error);
    if (!archive)
        return {};
    QByteArray bytes;
    zip_stat_t stat;
    if (zip_stat(archive, entryName, 0, &stat) == 0) {
        if (zip_file_t* file = zip_fopen(archive, entryName, 0)) {
            bytes.resize(static_cast<qsizetype>(stat.size));
            if (zip_fread(file, bytes.data(), stat.size) != static_cast<zip_int64_t>(stat.size))
                bytes.clear();
            zip_fclose(file);
        }
    }
    zip_discard(archive);
    return bytes;
}

// What of a file the format fixes: all bytes, or for a Word package its main part
// (the package's own time stamps change from save to save).
QByteArray pinnedContent(const QString& path)
{
    if (path.endsWith(QStringLiteral(".docx")))
        return zipEntry(path, "word/document.xml");
    return testfiles::read(path);
}

std::function<QDateTime()> fixedClock(int day)
{
    return [day] { return QDateTime(QDate(2026, 1, day), QTime(0, 0, 0)); };
}

cipher::KeyParams keyOf(const QString& keyText)
{
    return kinds::keyParams(keyText);
}

files::ListedFiles copyInto(const QString& fromFolder, const QString& toFolder)
{
    files::ListedFiles copied;
    for (const QString& name : testfiles::names(fromFolder)) {
        QFile::copy(fromFolder + u'/' + name, toFolder + u'/' + name);
        copied.append(files::ListedFile::at(toFolder + u'/' + name));
    }
    return copied;
}

}  // namespace

class GoldenFiles : public QObject {
    Q_OBJECT

private slots:
    void goldenFilesArePresent()
    {
        // A golden folder that went missing would make the other cases pass on nothing.
        for (const QString& key : {QStringLiteral("20231105140709"), QStringLiteral("20240229235958")})
            for (const QString& suffix : kindSuffixes)
                QVERIFY2(
                    !pinnedContent(goldenFolder + "/key-" + key + "/an_golden_2026-01-01_00-00-00" + suffix).isEmpty(),
                    qPrintable(key + suffix));
    }

    void sourcesEncryptToTheStoredBytes_data()
    {
        QTest::addColumn<QString>("keyText");
        QTest::newRow("interval 18, rotation 407") << QStringLiteral("20231105140709");
        QTest::newRow("interval 67, rotation 359") << QStringLiteral("20240229235958");
    }
    void sourcesEncryptToTheStoredBytes()
    {
        QFETCH(QString, keyText);
        QTemporaryDir dir;
        const QString data = dir.filePath("data");
        QDir().mkpath(data);
        QDir().mkpath(dir.filePath("conf"));
        runs::EncryptSettings settings{.run = {.key = keyOf(keyText),
                                               .files = copyInto(goldenFolder + "/sources", data),
                                               .lineEnd = QStringLiteral("\r\n"),
                                               .clock = fixedClock(1)},
                                       .makeGeCopies = false,
                                       .conf = config::ConfFolder(dir.filePath("conf"))};
        runs::RunObserver observer;
        const std::atomic<bool> never{false};
        const runs::EncryptSummary summary = runs::EncryptRun(settings).run(observer, never);
        QCOMPARE(summary.succeeded, 3);

        const QString golden = goldenFolder + "/key-" + keyText;
        QStringList expectedNames = testfiles::names(golden);
        QStringList writtenNames = testfiles::names(data).filter(QStringLiteral("an_"));
        QCOMPARE(writtenNames, expectedNames);
        for (const QString& name : expectedNames)
            QVERIFY2(pinnedContent(data + u'/' + name) == pinnedContent(golden + u'/' + name), qPrintable(name));
    }

    void storedFilesDecryptToTheirText_data() { sourcesEncryptToTheStoredBytes_data(); }
    void storedFilesDecryptToTheirText()
    {
        QFETCH(QString, keyText);
        QTemporaryDir dir;
        runs::DecryptSettings settings{.run = {.key = keyOf(keyText),
                                               .files = copyInto(goldenFolder + "/key-" + keyText, dir.path()),
                                               .lineEnd = QStringLiteral("\r\n"),
                                               .clock = fixedClock(2)}};
        runs::RunObserver observer;
        const std::atomic<bool> never{false};
        const runs::DecryptSummary summary = runs::DecryptRun(settings).run(observer, never);
        QCOMPARE(summary.flag, runs::DecryptFlag::None);
        QVERIFY(!summary.endedByReadFailure);

        const QString expected = goldenFolder + "/decrypted";
        for (const QString& name : testfiles::names(expected))
            QVERIFY2(pinnedContent(dir.filePath(name)) == pinnedContent(expected + u'/' + name), qPrintable(name));
        QCOMPARE(testfiles::names(dir.path()).filter(QStringLiteral("fu_")), testfiles::names(expected));
    }

    void anotherKeyDoesNotGiveTheText()
    {
        // Each key's files are its own: the other key gives no text back.
        QTemporaryDir dir;
        runs::DecryptSettings settings{.run = {.key = keyOf(QStringLiteral("20240229235958")),
                                               .files = copyInto(goldenFolder + "/key-20231105140709", dir.path()),
                                               .clock = fixedClock(2)}};
        runs::RunObserver observer;
        const std::atomic<bool> never{false};
        runs::DecryptRun(settings).run(observer, never);
        const QString expected = goldenFolder + "/decrypted";
        for (const QString& name : testfiles::names(expected))
            QVERIFY2(pinnedContent(dir.filePath(name)) != pinnedContent(expected + u'/' + name), qPrintable(name));
    }
};

QTEST_GUILESS_MAIN(GoldenFiles)
#include "tst_golden.moc"
