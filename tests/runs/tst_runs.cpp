#include "docx_fixtures.h"
#include "filling_disk.h"
#include "kinds/qt_cipher.h"
#include "kinds/word/docx_package.h"
#include "run_fixture.h"
#include "runs/decrypt_run.h"
#include "runs/encrypt_run.h"
#include "runs/file_listing.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

#ifdef Q_OS_WIN
#include <windows.h>
#endif

using namespace zelm;
using namespace zelm::runs;

namespace {

// Outputs go through as usual, but the moment the an file is written the
// source is replaced by other text (as a sync tool or an editor might), and
// a ge copy, when asked, fails. Where each output was staged is kept.
class MeddlingWriter final : public files::OutputWriter {
public:
    QString sourceToReplace;
    bool failGeCopies = false;
    QStringList stagedAt;  // the folder of each temporary file named
    // Renamed the moment the first output is to be named (a user tidying up
    // during the run).
    QString folderToRename;
    QString renamedTo;

protected:
    Placement renameNoReplace(const QString& from, const QString& to) override
    {
        if (!folderToRename.isEmpty() && !QFileInfo::exists(renamedTo) && !QDir().rename(folderToRename, renamedTo))
            throw files::WriteError("the test could not rename the folder");
        {
            const std::lock_guard lock(mutex_);  // outputs are named on several threads at once
            stagedAt.append(QFileInfo(from).absolutePath());
        }
        const QString name = QFileInfo(to).fileName();
        if (name.startsWith("ge_") && failGeCopies)
            throw files::WriteError("cannot name the output " + to.toStdString() + ": the disk is full");
        const Placement placement = OutputWriter::renameNoReplace(from, to);
        if (name.startsWith("an_") && !sourceToReplace.isEmpty())
            testfiles::write(sourceToReplace, "replaced meanwhile");
        return placement;
    }

private:
    std::mutex mutex_;
};

// Notes how many outputs are being named at once. The first rename waits
// (for a while at most) until another one has begun: where outputs are named
// side by side one does, where one after another none can.
class OverlapNotingWriter final : public files::OutputWriter {
public:
    int mostAtOnce() const
    {
        const std::lock_guard lock(mutex_);
        return mostAtOnce_;
    }

protected:
    Placement renameNoReplace(const QString& from, const QString& to) override
    {
        {
            std::unique_lock lock(mutex_);
            mostAtOnce_ = std::max(mostAtOnce_, ++atOnce_);
            changed_.notify_all();
            if (!waited_) {
                waited_ = true;
                changed_.wait_for(lock, std::chrono::seconds(1), [this] { return atOnce_ > 1; });
            }
        }
        const Placement placement = OutputWriter::renameNoReplace(from, to);
        const std::lock_guard lock(mutex_);
        --atOnce_;
        return placement;
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int atOnce_ = 0;
    int mostAtOnce_ = 0;
    bool waited_ = false;
};

// A writability check that refuses one folder, as a read-only share does.
WritableCheck refusing(const QString& folder)
{
    return [refused = QDir::cleanPath(folder)](const QString& asked) -> std::optional<QString> {
        if (QDir::cleanPath(asked) == refused)
            return QStringLiteral("Permission denied");
        return std::nullopt;
    };
}

// The path of the an file an encryption left in a folder.
QString anFileIn(const QString& folder)
{
    return folder + u'/' + testfiles::names(folder).filter(QRegularExpression("^an_")).front();
}

QString nameOf(ResultKind kind)
{
    switch (kind) {
    case ResultKind::Ok: return QStringLiteral("Ok");
    case ResultKind::TooManyCharacters: return QStringLiteral("TooManyCharacters");
    case ResultKind::Unreadable: return QStringLiteral("Unreadable");
    case ResultKind::AlreadyEncrypted: return QStringLiteral("AlreadyEncrypted");
    case ResultKind::Unexpected: break;
    }
    return QStringLiteral("Unexpected");
}

#ifndef Q_OS_WIN
// A group this user may give its files, other than `group`: any for root,
// else another of the groups it is in; none when it is in no other.
std::optional<gid_t> groupOtherThan(gid_t group)
{
    if (::geteuid() == 0)
        return group == 4242 ? 4243 : 4242;
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)) + 1);
    groups.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(groups.size()), groups.data()), 0)));
    groups.push_back(::getegid());
    for (const gid_t candidate : groups)
        if (candidate != group)
            return candidate;
    return std::nullopt;
}
#endif

class Recorder final : public RunObserver {
public:
    void handingToHandler() override
    {
        ++handOvers;
        calledOn.insert(QThread::currentThreadId());
    }
    void fileEnded(const FileReport& report) override
    {
        ended.append(report.fileName + u'=' + report.message);
        calledOn.insert(QThread::currentThreadId());
    }
    int handOvers = 0;
    QStringList ended;
    QSet<Qt::HANDLE> calledOn;  // the threads the run called it on: its own alone
};

// A disk that notes the threads that write outputs' bytes.
class ThreadNotingDisk final : public config::FileSaver {
public:
    QSet<Qt::HANDLE> threads() const
    {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

protected:
    qint64 writeChunk(QIODevice& device, const char* data, qint64 size) override
    {
        {
            const std::lock_guard lock(mutex_);
            threads_.insert(QThread::currentThreadId());
        }
        return config::FileSaver::writeChunk(device, data, size);
    }

private:
    mutable std::mutex mutex_;
    QSet<Qt::HANDLE> threads_;
};

// The run's temporary and owner files left in a folder.
QStringList temporariesIn(const RunFixture& fixture)
{
    return fixture.names().filter(QRegularExpression(QStringLiteral("^\\.zelm-")));
}

EncryptSummary encryptFolder(RunFixture& fixture, bool ge, files::OutputWriter* writer = nullptr,
                             const std::atomic<bool>& stop = std::atomic<bool>(false))
{
    EncryptSettings settings{.run = {.key = fixture.key,
                                     .files = listSources(fixture.folder).files,
                                     .lineEnd = "\r\n",
                                     .clock = fixture.clock()},
                             .makeGeCopies = ge,
                             .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
    settings.run.threads = 1;  // these tests count what a run does, file after file
    settings.run.writer = writer;
    Recorder recorder;
    return EncryptRun(settings).run(recorder, stop);
}

DecryptSummary decryptFolder(RunFixture& fixture, Recorder* recorder = nullptr)
{
    Recorder own;
    const std::atomic<bool> go{false};
    DecryptSettings settings{.run = {.key = fixture.key,
                                     .files = listEncrypted(fixture.folder).files,
                                     .lineEnd = "\r\n",
                                     .clock = fixture.clock()}};
    settings.run.threads = 1;
    return DecryptRun(settings).run(recorder ? *recorder : own, go);
}

// A folder of every kind of file and ending, with outputs that want one
// name (x.TXT and x.txt, under a clock that stands still) and a name taken
// before the run (d.txt's).
void putMixedFolder(RunFixture& fixture)
{
    fixture.put("x.TXT", "slow");  // listed before x.txt; the encoder's seam takes its time over it
    fixture.put("x.txt", "fast");
    fixture.put("bad.txt", "\x82");
    fixture.put("an_q_2023-11-05_14-07-09.txt", "x");
    fixture.put("b.csv", "slow,b\r\n,c\r\n");
    fixture.putDocx("c.docx", {"one", "slow", "three"});
    fixture.put("an_d_2023-11-05_14-07-09.txt", "taken");
    fixture.put("d.txt", "d");
}

// What a run leaves: the files' ends as the observer heard them, the result
// log, and every file of the folder (a Word package by its paragraphs, as its
// zip entries carry the time they were made).
struct RunTrace {
    QStringList ended;
    QByteArray log;
    QMap<QString, QByteArray> files;
    bool operator==(const RunTrace&) const = default;
};

RunTrace traceOf(const RunFixture& fixture, const Recorder& recorder)
{
    RunTrace trace{recorder.ended, testfiles::read(fixture.confFolder + "/result.hed"), {}};
    for (const QString& name : fixture.names()) {
        const QByteArray bytes = testfiles::read(fixture.path(name));
        QByteArray shown = bytes;
        if (name.endsWith(".docx")) {
            try {
                shown = docxfixtures::listOf(kinds::word::readBodyParagraphs(bytes)).join(u'|').toUtf8();
            } catch (const std::exception&) {
                // not a Word package: its bytes as they are
            }
        }
        trace.files.insert(name, shown);
    }
    return trace;
}

}  // namespace

class TestRuns : public QObject {
    Q_OBJECT
private slots:
    void listing()
    {
        RunFixture fixture;
        for (const char* name :
             {"b.txt", "A.TXT", "c.Csv", "a.docx", ".hidden.txt", ".txt", "x.pdf", "an_q.txt", "notes.txt.bak"})
            fixture.put(name, "x");
        // Folders are never sources, whatever their names.
        QDir(fixture.folder).mkdir("sub.txt");
        QDir(fixture.folder).mkdir("an_sub_2023-11-05_14-07-09.txt");
        testfiles::write(fixture.path("deeper/inner.txt"), "x");
#ifndef Q_OS_WIN
        // Pipes are left out: opening one waits for a writer for ever.
        for (const char* name : {"pipe.txt", "an_pipe_2023-11-05_14-07-09.txt"})
            QCOMPARE(QProcess::execute("mkfifo", {fixture.path(name)}), 0);
#endif
        QStringList names;
        for (const files::ListedFile& file : listSources(fixture.folder).files)
            names.append(file.fileName());
        QCOMPARE(names, (QStringList{"A.TXT", "an_q.txt", "b.txt", "c.Csv", "a.docx"}));
        QCOMPARE(listEncrypted(fixture.folder).files.size(), 1);
    }

    void encryptsInOrderWithGeCopies()
    {
        RunFixture fixture;
        fixture.put("c.txt", "text");
        fixture.put("b.csv", "x,y");
        fixture.putDocx("a.docx", {"para"});
        const auto before = fixture.snapshot();
        const EncryptSummary summary = encryptFolder(fixture, true);
        QCOMPARE(summary.succeeded, 3);
        QVERIFY(!summary.anyFailed);
        QVERIFY(summary.logWritten);
        QCOMPARE(fixture.names(),
                 (QStringList{"a.docx", "an_a_2023-11-05_14-07-11.docx", "an_b_2023-11-05_14-07-10.csv",
                              "an_c_2023-11-05_14-07-09.txt", "b.csv", "c.txt", "ge_a_2023-11-05_14-07-11.docx",
                              "ge_b_2023-11-05_14-07-10.csv", "ge_c_2023-11-05_14-07-09.txt"}));
        QCOMPARE(testfiles::read(fixture.path("ge_a_2023-11-05_14-07-11.docx")), before["a.docx"]);
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(testfiles::read(fixture.path(it.key())), it.value());
        QCOMPARE(testfiles::read(fixture.confFolder + "/result.hed"),
                 "c.txt\r\n" + cp932bytes::seijouShuuryou + "\r\n\r\nb.csv\r\n" + cp932bytes::seijouShuuryou +
                     "\r\n\r\na.docx\r\n" + cp932bytes::seijouShuuryou + "\r\n\r\n");
    }

    void everyResultKindInOneRun()
    {
        RunFixture fixture;
        fixture.put("fine.txt", "ok");
        fixture.put("empty.txt", "");
        fixture.put("bad.csv", "a\r\nb,c");
        fixture.put("an_old_2023-01-01_00-00-00.txt", "\xEF\xBB\xBF");
        fixture.put("REPORT.TXT", "upper");
        fixture.put("old.docx", QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(1024, '\0'));
        const auto before = fixture.snapshot();
        const EncryptSummary summary = encryptFolder(fixture, true);
        QStringList results;
        for (const EncryptReport& report : summary.files)
            results.append(report.fileName + u':' + nameOf(report.kind));
        QCOMPARE(results, (QStringList{"an_old_2023-01-01_00-00-00.txt:AlreadyEncrypted", "empty.txt:TooManyCharacters",
                                       "fine.txt:Ok", "REPORT.TXT:Ok", "bad.csv:Unreadable", "old.docx:Unreadable"}));
        QCOMPARE(summary.succeeded, 2);
        QCOMPARE(summary.failed(), 4);
        QVERIFY(summary.anyFailed);
        // Upper-case suffix: handled as text, an file in ".txt", ge copy keeps ".TXT".
        QVERIFY(QFile::exists(fixture.path("an_REPORT_2023-11-05_14-07-12.txt")));
        QVERIFY(QFile::exists(fixture.path("ge_REPORT_2023-11-05_14-07-12.TXT")));
        QVERIFY(!QFile::exists(fixture.path("ge_empty_2023-11-05_14-07-10.txt")));
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(testfiles::read(fixture.path(it.key())), it.value());
        const QString log =
            *text::decodeStrict(testfiles::read(fixture.confFolder + "/result.hed"), text::Encoding::Cp932);
        QVERIFY(log.contains(QStringLiteral("empty.txt\r\n文字数オーバー:空のファイルです\r\n\r\n")));
        QVERIFY(log.contains(QStringLiteral(
            "an_old_2023-01-01_00-00-00.txt\r\n暗号(an)ファイル:暗号ファイルは暗号化できません\r\n\r\n")));
        // A row wider than the first: the log says so, not to check its encoding.
        QVERIFY(
            log.contains(QStringLiteral("bad.csv\r\nファイル読み込みエラー:1行目より列の多い行があります\r\n\r\n")));
        // A .doc named .docx: the log says what it is, not to check its encoding.
        QVERIFY(
            log.contains(QStringLiteral("old.docx\r\nファイル読み込みエラー:Word文書(.docx)ではありません\r\n\r\n")));
    }

    // Names with any character the file system allows come back, a line feed included.
    void namesWithLineBreaksRoundTrip()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names hold no line breaks");
#endif
        RunFixture fixture;
        fixture.put("two\nlines.txt", "text");
        QCOMPARE(encryptFolder(fixture, false).succeeded, 1);
        const DecryptSummary summary = decryptFolder(fixture);
        QCOMPARE(summary.flag, DecryptFlag::None);
        QCOMPARE(testfiles::read(fixture.path("fu_two\nlines_2023-11-05_14-07-10.txt")), QByteArray("text"));
    }

    // A name that this system cannot spell (Shift_JIS bytes on a UTF-8
    // system) is listed, counted and reported as failed, never passed over;
    // in a decryption it is no read failure, and the run goes on.
    // Office's owner files (there while a document is open in Word or
    // Excel) are never sources, on any system; nor, on Windows, are hidden
    // and system files (as dot files are not elsewhere).
    void ownerAndHiddenFilesAreNotListed()
    {
        RunFixture fixture;
        fixture.put("文書.docx", "x");
        fixture.put("~$文書.docx", "owner");
        fixture.put("~$表.csv", "owner");
        fixture.put(".hidden.txt", "x");
        fixture.put("hid.txt", "x");
        fixture.put("an_~$x_2023-11-05_14-07-09.txt", "x");
        QStringList expected{"an_~$x_2023-11-05_14-07-09.txt", "hid.txt", "文書.docx"};
#ifdef Q_OS_WIN
        QVERIFY(SetFileAttributesW(
            reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(fixture.path("hid.txt")).utf16()),
            FILE_ATTRIBUTE_HIDDEN));
        expected.removeOne("hid.txt");
#endif
        QStringList listed;
        for (const files::ListedFile& file : listSources(fixture.folder).files)
            listed.append(file.fileName());
        QCOMPARE(listed, expected);
        QCOMPARE(listEncrypted(fixture.folder).files.size(), 1);
    }

#ifdef Q_OS_WIN
    // A file another program holds open without sharing (as Excel holds an
    // open CSV) is named as such; the run goes on with the other files.
    void lockedFileIsNamedAsLocked()
    {
        RunFixture fixture;
        fixture.put("表.csv", "a,b");
        fixture.put("a.txt", "x");
        const HANDLE lock =
            CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(fixture.path("表.csv")).utf16()),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        QVERIFY(lock != INVALID_HANDLE_VALUE);
        const auto unlock = qScopeGuard([lock] { CloseHandle(lock); });
        const EncryptSummary summary = encryptFolder(fixture, false);
        QCOMPARE(summary.files.size(), 2);
        QCOMPARE(summary.files[0].message, QStringLiteral("正常終了"));
        QCOMPARE(summary.files[1].message, QStringLiteral("ファイル読み込みエラー:他のプログラムが使用中です"));
        Recorder recorder;
        fixture.put("an_表_2023-11-05_14-07-09.csv", "x");
        const HANDLE lockAn =
            CreateFileW(reinterpret_cast<const wchar_t*>(
                            QDir::toNativeSeparators(fixture.path("an_表_2023-11-05_14-07-09.csv")).utf16()),
                        GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        const auto unlockAn = qScopeGuard([lockAn] { CloseHandle(lockAn); });
        const DecryptSummary decrypted = decryptFolder(fixture, &recorder);
        QVERIFY(!decrypted.endedByReadFailure);  // a file in use ends no run
        QCOMPARE(decrypted.files.back().cause, FailureCause::InUse);
    }
#endif

    void unspellableNamesAreReported()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows names are always UTF-16");
#endif
        RunFixture fixture;
        const QByteArray folder = QFile::encodeName(fixture.folder);
        QByteArrayList rawNames;
        const auto putRaw = [&](const QByteArray& name, const QByteArray& bytes) {
            rawNames.append(folder + '/' + name);
            FILE* raw = std::fopen((folder + '/' + name).constData(), "wb");
            QVERIFY(raw);
            std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), raw);
            std::fclose(raw);
        };
        putRaw("\x93\x8C\x8B\x9E.txt", "Tokyo");  // 東京 in Shift_JIS
        fixture.put("fine.txt", "ok");
        const EncryptSummary encrypted = encryptFolder(fixture, false);
        QCOMPARE(encrypted.files.size(), 2);
        QCOMPARE(encrypted.succeeded, 1);
        QVERIFY(encrypted.anyFailed);
        const EncryptReport& unspellable = encrypted.files.at(1);  // U+FFFD sorts after the letters
        QCOMPARE(unspellable.kind, ResultKind::Unreadable);
        QCOMPARE(unspellable.cause, FailureCause::NameUnreadable);

        putRaw("an_\x93\x8C\x8B\x9E_2023-11-05_14-07-09.txt", "\xEF\xBB\xBF");
        const DecryptSummary decrypted = decryptFolder(fixture);
        QCOMPARE(decrypted.files.size(), 2);
        QVERIFY(!decrypted.endedByReadFailure);
        QCOMPARE(decrypted.flag, DecryptFlag::OtherFailure);
        QCOMPARE(fixture.names().filter("fu_fine_").size(), 1);
        for (const QByteArray& raw : rawNames)  // QTemporaryDir cannot name them either
            std::remove(raw.constData());
    }

    // A Word document whose table is not carried says so in its result and
    // on the summary: nobody deletes its source thinking all of it is kept.
    void wordTextOutsideTheBodyIsSaid()
    {
        RunFixture fixture;
        const QByteArray body = "<w:p><w:r><w:t>本文</w:t></w:r></w:p>";
        fixture.put("plain.docx", docxfixtures::package(docxfixtures::document(body)));
        fixture.put("table.docx",
                    docxfixtures::package(docxfixtures::document(
                        body + "<w:tbl><w:tr><w:tc><w:p><w:r><w:t>表</w:t></w:r></w:p></w:tc></w:tr></w:tbl>")));
        const EncryptSummary summary = encryptFolder(fixture, false);
        QCOMPARE(summary.succeeded, 2);
        QVERIFY(!summary.anyFailed);
        QCOMPARE(summary.textLeftOut, 1);
        QCOMPARE(summary.files.at(0).message, QStringLiteral("正常終了"));
        QCOMPARE(summary.files.at(1).message, QStringLiteral("正常終了") + textLeftOutNote());
        // Left out of the an file, not kept unencrypted beside it.
        QCOMPARE(textLeftOutLine(summary),
                 QStringLiteral("Word文書1件:本文以外の文字(表など)はanファイルに含まれていません"));
        QVERIFY2(textLeftOutNote().startsWith(QStringLiteral("(本文以外の文字はanファイルに含まれていません:")),
                 qPrintable(textLeftOutNote()));
    }

    // A folder named like an an file is no source: the real an files beside it are decrypted.
    void folderNamedLikeAnAnFileIsNotListed()
    {
        RunFixture fixture;
        fixture.put("b.txt", "text");
        encryptFolder(fixture, false);
        QDir(fixture.folder).mkdir("an_a_2026-01-01_00-00-00.txt");
        const DecryptSummary summary = decryptFolder(fixture);
        QVERIFY(!summary.endedByReadFailure);
        QCOMPARE(summary.flag, DecryptFlag::None);
        QCOMPARE(summary.files.size(), 1);
        QVERIFY(QFile::exists(fixture.path("fu_b_2023-11-05_14-07-10.txt")));
    }

    // An output name too long for the system: the log names the reason.
    void tooLongANameSaysSo()
    {
        RunFixture fixture;
        fixture.put(QString(240, u'a') + ".txt",
                    "text");  // 244 characters and bytes; 267 with the prefix and time stamp
        const EncryptSummary summary = encryptFolder(fixture, false);
        QCOMPARE(summary.files.size(), 1);
        QCOMPARE(summary.files.at(0).kind, ResultKind::Unexpected);
        QCOMPARE(summary.files.at(0).message, QStringLiteral("予期せぬエラー:ファイル名が長すぎます"));
    }

    // A stop asked for while a file is being converted ends the run inside
    // that file: nothing is written for it, and it gets no report.
    void stopsInsideAFile()
    {
        RunFixture fixture;
        fixture.put("a.txt", "first");
        fixture.put("b.csv", "1,2,3\r\n4,5,6");
        std::atomic<bool> stop{false};
        int units = 0;
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .makeGeCopies = false,
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        settings.run.threads = 1;  // the third unit of the run is the table's second cell
        settings.run.encoder = [&](std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget) {
            if (++units == 3)
                stop = true;  // asked while the table's second cell is converted
            return kinds::encodeUnit(unit, cipher, budget);
        };
        Recorder recorder;
        const EncryptSummary summary = EncryptRun(settings).run(recorder, stop);
        QVERIFY(summary.stopped);
        QCOMPARE(recorder.ended, QStringList{QStringLiteral("a.txt=正常終了")});
        QCOMPARE(fixture.names().filter("an_"), QStringList{"an_a_2023-11-05_14-07-09.txt"});
        // The log says which file the stop left as it was.
        QCOMPARE(text::decodeStrict(testfiles::read(fixture.confFolder + "/result.hed"), text::Encoding::Cp932),
                 QStringLiteral("a.txt\r\n正常終了\r\n\r\nb.csv\r\n未処理(実行が中断されました)\r\n\r\n"));
    }

    void failedWriteIsUnexpectedAndLeavesNothing()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        fixture.put("b.txt", "y");
        files::OutputWriter failing(std::make_shared<FillingDisk<config::FileSaver>>());  // full from the start
        const EncryptSummary summary = encryptFolder(fixture, true, &failing);
        QCOMPARE(summary.files.size(), 2);
        QCOMPARE(summary.files[0].message, QStringLiteral("予期せぬエラー"));
        QCOMPARE(summary.files[1].kind, ResultKind::Unexpected);
        QCOMPARE(fixture.names(), (QStringList{"a.txt", "b.txt"}));
    }

    // Every unit is decrypted again before anything is written: an encoder
    // that gets one unit wrong leaves that file with result kind 4 and no
    // output, and the run goes on.
    void unitThatDoesNotDecryptBackIsNeverWritten_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("text file") << "a.txt" << QByteArray("whole text");
        QTest::newRow("third cell of a table") << "a.csv" << QByteArray("x,y\r\nz,w\r\n");
        QTest::newRow("third paragraph of a document") << "a.docx" << QByteArray();
    }
    void unitThatDoesNotDecryptBackIsNeverWritten()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        RunFixture fixture;
        if (name.endsWith(".docx"))
            fixture.putDocx(name, {"one", "two", "three"});
        else
            fixture.put(name, content);
        fixture.put("b.txt", "next");
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\n",
                                         .clock = fixture.clock()},
                                 .makeGeCopies = true,
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Utf8, "\n"})};
        settings.run.threads = 1;  // the third unit of the run is the third paragraph
        int units = 0;
        // The digits of another text in place of the unit's: well formed, but wrong.
        settings.run.encoder = [&units](std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget) {
            const bool corrupt = unit != u"next" && (++units == 3 || unit == u"whole text");
            return kinds::encodeUnit(corrupt ? u"other" : unit, cipher, budget);
        };
        Recorder recorder;
        const std::atomic<bool> go{false};
        const EncryptSummary summary = EncryptRun(settings).run(recorder, go);
        QCOMPARE(summary.files.size(), 2);
        const EncryptReport& failed = summary.files[name.endsWith(".txt") ? 0 : 1];
        QCOMPARE(failed.kind, ResultKind::Unexpected);
        QVERIFY2(failed.detail.contains(QStringLiteral("元の文字列に復号化できません")), qPrintable(failed.detail));
        QCOMPARE(fixture.names().filter(QRegularExpression("^(an|ge)_a_")), QStringList());
        QCOMPARE(fixture.names().filter(QRegularExpression("^(an|ge)_b_")).size(), 2);
    }

    void geCopyIsOfTheBytesEncrypted()
    {
        RunFixture fixture;
        fixture.put("a.txt", "original text");
        MeddlingWriter writer;
        writer.sourceToReplace = fixture.path("a.txt");
        const EncryptSummary summary = encryptFolder(fixture, true, &writer);
        QCOMPARE(summary.files[0].kind, ResultKind::Ok);
        QCOMPARE(testfiles::read(fixture.path("a.txt")), QByteArray("replaced meanwhile"));
        QCOMPARE(testfiles::read(fixture.path("ge_a_2023-11-05_14-07-09.txt")), QByteArray("original text"));
        QFile::remove(fixture.path("a.txt"));
        QFile::remove(fixture.path("ge_a_2023-11-05_14-07-09.txt"));
        decryptFolder(fixture);
        QCOMPARE(testfiles::read(fixture.path("fu_a_2023-11-05_14-07-10.txt")), QByteArray("original text"));
    }

    // The ge copy fails after its an file was staged: its name refused, or
    // the disk full when the copy is written to its temporary file.
    void geCopyThatFailsKeepsTheAnFile_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("the copy's name refused") << "name";
        QTest::newRow("the disk full for the copy") << "disk";
    }
    void geCopyThatFailsKeepsTheAnFile()
    {
        QFETCH(QString, failure);
        RunFixture fixture;
        fixture.put("a.txt", "x");
        MeddlingWriter meddling;
        meddling.failGeCopies = true;
        qint64 anSize = 0;  // the disk takes the an file and nothing more
        {
            RunFixture roomy;
            roomy.put("a.txt", "x");
            encryptFolder(roomy, false);
            anSize = QFileInfo(roomy.path("an_a_2023-11-05_14-07-09.txt")).size();
        }
        files::OutputWriter filling(std::make_shared<FillingDisk<config::FileSaver>>(anSize));
        files::OutputWriter& writer = failure == "name" ? meddling : filling;
        const EncryptSummary summary = encryptFolder(fixture, true, &writer);
        QCOMPARE(summary.files[0].kind, ResultKind::Unexpected);
        QCOMPARE(summary.files[0].cause, FailureCause::LaterOutput);
        if (failure == "name")
            QVERIFY(summary.files[0].detail.contains("the disk is full"));
        // The report names the an file that was written before the copy failed.
        QVERIFY2(
            summary.files[0].detail.contains(QStringLiteral("書き込み済みの出力: ") +
                                             QDir::toNativeSeparators(fixture.path("an_a_2023-11-05_14-07-09.txt"))),
            qPrintable(summary.files[0].detail));
        // So does its line in the result log, by the an file's name.
        QCOMPARE(summary.files[0].message, QStringLiteral("予期せぬエラー:geファイルを作成できませんでした(anファイル "
                                                          "an_a_2023-11-05_14-07-09.txt は作成済みです)"));
        QCOMPARE(fixture.names(), (QStringList{"a.txt", "an_a_2023-11-05_14-07-09.txt"}));
    }

    // A backslash is an ordinary character of a POSIX name: the outputs of
    // "link\x.txt" stay in its own folder, whatever a "link" beside it points to.
    void backslashInANameIsNoFolder()
    {
#ifdef Q_OS_WIN
        QSKIP("a backslash separates folders on Windows");
#endif
        RunFixture fixture;
        const QString elsewhere = fixture.root.filePath("elsewhere");
        QDir().mkpath(elsewhere);
        QVERIFY(QFile::link(elsewhere, fixture.path("link")));
        fixture.put("link\\x.txt", "text");
        const EncryptSummary summary = encryptFolder(fixture, false);
        QCOMPARE(summary.files[0].kind, ResultKind::Ok);
        QVERIFY(QFile::exists(fixture.path("an_link\\x_2023-11-05_14-07-09.txt")));
        QCOMPARE(testfiles::names(elsewhere), QStringList());
        decryptFolder(fixture);
        QCOMPARE(testfiles::read(fixture.path("fu_link\\x_2023-11-05_14-07-10.txt")), QByteArray("text"));
        QCOMPARE(testfiles::names(elsewhere), QStringList());
    }

    // A link in a shared folder never carries a file in from elsewhere: it
    // is listed and reported as a link by both runs, its target is never
    // read, and no ge copy of it is made.
    void linksAreReportedNeverFollowed()
    {
#ifdef Q_OS_WIN
        QSKIP("symbolic links need a privilege on Windows");
#endif
        RunFixture fixture;
        const QString secret = fixture.root.filePath("conf/tt.hed");
        testfiles::write(secret, "20231105140709");
        fixture.put("a.txt", "x");
        QVERIFY(QFile::link(secret, fixture.path("key.txt")));
        QVERIFY(QFile::link(secret, fixture.path("an_key_2023-11-05_14-07-09.txt")));
        const EncryptSummary summary = encryptFolder(fixture, true);
        QStringList results;
        for (const EncryptReport& report : summary.files)
            results.append(report.fileName + u'=' + report.message);
        QCOMPARE(results, (QStringList{"a.txt=正常終了",
                                       "an_key_2023-11-05_14-07-09.txt=" + resultMessage(ResultKind::AlreadyEncrypted),
                                       QStringLiteral("key.txt=ファイル読み込みエラー:リンクは対象外です")}));
        QCOMPARE(fixture.names().filter("key"), (QStringList{"an_key_2023-11-05_14-07-09.txt", "key.txt"}));
        Recorder recorder;
        const DecryptSummary decrypted = decryptFolder(fixture, &recorder);
        QCOMPARE(recorder.ended.filter("an_key"),
                 QStringList{"an_key_2023-11-05_14-07-09.txt=復号化できませんでした:リンクは対象外です"});
        QCOMPARE(std::count_if(decrypted.files.begin(), decrypted.files.end(),
                               [](const DecryptReport& report) { return report.cause == FailureCause::Link; }),
                 1);
        QVERIFY(!decrypted.endedByReadFailure);
        QCOMPARE(fixture.names().filter("fu_key"), QStringList{});
    }

    // Outputs are never more readable than their sources: a private source
    // gets private an and ge files; a fu file takes at most its an file's mode.
    void outputsNoMoreReadableThanTheirSources_data()
    {
        QTest::addColumn<QString>("suffix");
        for (const char* suffix : {".txt", ".csv", ".docx"})
            QTest::newRow(suffix) << QString::fromLatin1(suffix);
    }
    void outputsNoMoreReadableThanTheirSources()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows outputs take their folder's rights");
#endif
        QFETCH(QString, suffix);
        RunFixture fixture;
        const auto privateMode =
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
        const QString source = "private" + suffix;
        if (suffix == ".docx")
            fixture.putDocx(source, {"secret"});
        else
            fixture.put(source, "secret");
        QVERIFY(QFile::setPermissions(fixture.path(source), privateMode));
        encryptFolder(fixture, true);
        for (const QString prefix : {"an_", "ge_"}) {
            const QString name = prefix + "private_2023-11-05_14-07-09" + suffix;
            QVERIFY2(QFileInfo::exists(fixture.path(name)), qPrintable(name));
            QCOMPARE(QFileInfo(fixture.path(name)).permissions() & ~privateMode, QFileDevice::Permissions());
        }
        decryptFolder(fixture);
        const QString decrypted = fixture.path("fu_private_2023-11-05_14-07-10" + suffix);
        QVERIFY(QFileInfo::exists(decrypted));
        QCOMPARE(QFileInfo(decrypted).permissions() & ~privateMode, QFileDevice::Permissions());
    }

    // Outputs are readable by no more people than their source: a source
    // whose group is not the one the folder gives new files has its outputs
    // in its own group (an and ge files; a fu file in its an file's), not
    // readable by the folder's group, whose members the source kept out.
    void outputsTakeTheirSourcesGroup_data()
    {
        QTest::addColumn<QString>("suffix");
        for (const char* suffix : {".txt", ".csv", ".docx"})
            QTest::newRow(suffix) << QString::fromLatin1(suffix);
    }
    void outputsTakeTheirSourcesGroup()
    {
#ifdef Q_OS_WIN
        QSKIP("Windows outputs take their folder's rights");
#else
        QFETCH(QString, suffix);
        RunFixture fixture;
        fixture.put("probe", "x");
        const auto folderGroup = static_cast<gid_t>(QFileInfo(fixture.path("probe")).groupId());
        QVERIFY(QFile::remove(fixture.path("probe")));
        const std::optional<gid_t> group = groupOtherThan(folderGroup);
        if (!group)
            QSKIP("this user is in no group but the one its new files get");
        const QString source = "hr" + suffix;
        if (suffix == ".docx")
            fixture.putDocx(source, {"salaries"});
        else
            fixture.put(source, "salaries");
        const QByteArray sourcePath = QFile::encodeName(fixture.path(source));
        QCOMPARE(::chown(sourcePath.constData(), static_cast<uid_t>(-1), *group), 0);
        QCOMPARE(::chmod(sourcePath.constData(), 0640), 0);
        encryptFolder(fixture, true);
        decryptFolder(fixture);
        for (const QString name :
             {"an_hr_2023-11-05_14-07-09", "ge_hr_2023-11-05_14-07-09", "fu_hr_2023-11-05_14-07-10"}) {
            const QFileInfo output(fixture.path(name + suffix));
            QVERIFY2(output.exists(), qPrintable(name));
            QCOMPARE(static_cast<gid_t>(output.groupId()), *group);
            QCOMPARE(output.permissions() & (QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
                                             QFileDevice::ExeOther | QFileDevice::WriteGroup),
                     QFileDevice::Permissions());
        }
#endif
    }

    // Another program rewrites a source while runs read it (an export, a
    // sync): each run encrypts one whole version of it, or refuses it (as
    // being written, or as the empty file it was for a moment), never half
    // of it as 正常終了.
    void sourceRewrittenMeanwhileIsNeverHalfEncrypted()
    {
        RunFixture fixture;
        const QByteArray first(1800, 'a');
        const QByteArray whole = first + QByteArray(1800, 'b');
        fixture.put("busy.txt", whole);
        std::atomic<bool> done{false};
        std::thread writer([&] {
            while (!done.load()) {
                QFile file(fixture.path("busy.txt"));
                if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
                    continue;  // held by a run's reading (Windows lets no writer in): again
                file.write(first);
                file.flush();
                QThread::usleep(2000);
                file.write(QByteArray(1800, 'b'));
                file.close();
            }
        });
        // Stopped and joined however the test ends.
        const auto stopWriter = qScopeGuard([&] {
            done = true;
            writer.join();
        });
        int halves = 0;
        int refused = 0;
        QStringList outcomes;  // of the runs that did not encrypt it
        for (int i = 0; i < 30; ++i) {
            const EncryptSummary summary = encryptFolder(fixture, false);
            const EncryptReport& report = summary.files.front();
            if (report.kind == ResultKind::Ok) {
                const QString an = fixture.names().filter("an_").front();
                cipher::Cipher cipher(fixture.key);
                const QByteArray digits = testfiles::read(fixture.path(an)).mid(3);
                const auto text = cipher::decryptUnit(std::string_view(digits.constData(), digits.size()), cipher);
                halves += text.size() != static_cast<std::size_t>(whole.size()) ? 1 : 0;
            } else {
                // Being written; on Windows, where a source is read with no writer
                // let in, found open for writing.
                refused += report.cause == FailureCause::Changing || report.cause == FailureCause::InUse ? 1 : 0;
                outcomes.append(report.message);
            }
            for (const QString& name : fixture.names().filter("an_"))
                QFile::remove(fixture.path(name));
        }
        QCOMPARE(halves, 0);
        QVERIFY2(refused > 0, qPrintable(outcomes.join(u'|')));  // the writer was caught at work
        qInfo("%d of 30 runs found the file being written", refused);
    }

    // A source another program holds open for writing (an export between
    // two of its writes, however long it pauses) is not taken: on Linux the
    // kernel refuses a read lease on it, on Windows the open that lets no
    // writer in. Its outputs are not written, and the run goes on.
    void sourceHeldOpenForWritingIsNotTaken()
    {
#if !defined(Q_OS_LINUX) && !defined(Q_OS_WIN)
        QSKIP("this system does not tell whether a program holds a file open for writing");
#endif
        RunFixture fixture;
        fixture.put("a.txt", "first half");
        fixture.put("b.txt", "whole");
        QFile writer(fixture.path("a.txt"));
        QVERIFY(writer.open(QIODevice::WriteOnly | QIODevice::Append));
        const EncryptSummary summary = encryptFolder(fixture, false);
        QCOMPARE(summary.files.size(), 2);
#ifdef Q_OS_WIN
        QCOMPARE(summary.files[0].cause, FailureCause::InUse);
#else
        QCOMPARE(summary.files[0].cause, FailureCause::Changing);
#endif
        QCOMPARE(summary.files[1].kind, ResultKind::Ok);
        QCOMPARE(fixture.names(), (QStringList{"a.txt", "an_b_2023-11-05_14-07-10.txt", "b.txt"}));
    }

    // A folder renamed while a run names its outputs: the output is not
    // named, and nothing of the run stays in the folder under its new name:
    // no temporary file (of decrypted text), no owner file that would look
    // like a live run's for minutes.
    void folderRenamedDuringARunKeepsNothingOfIt_data()
    {
        QTest::addColumn<bool>("decryption");
        QTest::newRow("decryption") << true;
        QTest::newRow("encryption") << false;
    }
    void folderRenamedDuringARunKeepsNothingOfIt()
    {
#ifdef Q_OS_WIN
        // Windows refuses to rename a folder in which a file is held open, as
        // the run's owner file is (Wine lets it, which Windows never does).
        QSKIP("a folder holding the run's owner file cannot be renamed on Windows");
#endif
        QFETCH(bool, decryption);
        RunFixture fixture;
        fixture.put("a.txt", "plain text");
        if (decryption) {
            encryptFolder(fixture, false);
            QVERIFY(QFile::remove(fixture.path("a.txt")));
        }
        MeddlingWriter writer;
        writer.folderToRename = fixture.folder;
        writer.renamedTo = fixture.root.filePath("renamed");
        Recorder recorder;
        if (decryption) {
            DecryptSettings settings{.run = {.key = fixture.key,
                                             .files = listEncrypted(fixture.folder).files,
                                             .lineEnd = "\r\n",
                                             .clock = fixture.clock()}};
            settings.run.threads = 1;
            settings.run.writer = &writer;
            QCOMPARE(DecryptRun(settings).run(recorder, std::atomic<bool>(false)).flag, DecryptFlag::OtherFailure);
        } else {
            QVERIFY(encryptFolder(fixture, true, &writer).anyFailed);
        }
        QVERIFY(QFileInfo::exists(writer.renamedTo));
        const QStringList left = testfiles::names(writer.renamedTo);
        QVERIFY2(left.filter(".zelm-").isEmpty(), qPrintable(left.join(u' ')));
        QVERIFY2(left.filter("fu_").isEmpty() && left.filter("ge_").isEmpty(), qPrintable(left.join(u' ')));
    }

    void runsClearWhatKilledRunsLeft()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        fixture.put(".zelm-killed.tmp", "plain text of a killed decryption");
        QFile left(fixture.path(".zelm-killed.tmp"));
        QVERIFY(left.open(QIODevice::ReadWrite));
        QVERIFY(left.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        left.close();
        encryptFolder(fixture, false);
        QCOMPARE(fixture.names(), (QStringList{"a.txt", "an_a_2023-11-05_14-07-09.txt"}));
    }

    void geOffMakesNoCopies()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        encryptFolder(fixture, false);
        QCOMPARE(fixture.names(), (QStringList{"a.txt", "an_a_2023-11-05_14-07-09.txt"}));
    }

    void sameSecondNeverReplaces()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        fixture.put("an_a_2023-11-05_14-07-09.txt", "someone else's");
        encryptFolder(fixture, false);
        QCOMPARE(testfiles::read(fixture.path("an_a_2023-11-05_14-07-09.txt")), QByteArray("someone else's"));
        QVERIFY(QFile::exists(fixture.path("an_a_2023-11-05_14-07-09 (2).txt")));
    }

    // Versions encrypted within one second take " (2)", " (3)", ...; one
    // decryption of them all within one second hands the fu names out in the
    // same order: the first fu name to the first an file, " (10)" after " (9)",
    // also where several files are named at once (all of them want one name),
    // each fu file whole.
    void freeNameNumbersDecryptInTheirOrder_data()
    {
        QTest::addColumn<int>("versions");
        QTest::addColumn<int>("threads");
        QTest::newRow("two") << 2 << 1;
        QTest::newRow("eleven") << 11 << 1;
        QTest::newRow("eleven, eight in flight") << 11 << 8;
        QTest::newRow("twenty, sixteen in flight") << 20 << 16;
    }
    void freeNameNumbersDecryptInTheirOrder()
    {
        QFETCH(int, versions);
        QFETCH(int, threads);
        RunFixture fixture;
        const auto stamp = [](int hour) { return QDateTime(QDate(2023, 11, 5), QTime(hour, 0, 0)); };
        const QString an = "an_a_2023-11-05_09-00-00";
        for (int version = 1; version <= versions; ++version) {
            // A new file each time, as a copy is: one rewritten in place just
            // before the run is taken only once it has been still for a second.
            QFile::remove(fixture.path("a.txt"));
            fixture.put("a.txt", "version " + QByteArray::number(version));
            *fixture.now = stamp(9);  // the one file of the run reads it
            encryptFolder(fixture, false);
            const QString expected = version == 1 ? an + ".txt" : an + QStringLiteral(" (%1).txt").arg(version);
            QVERIFY2(QFile::exists(fixture.path(expected)), qPrintable(expected));
        }
        QVERIFY(QFile::remove(fixture.path("a.txt")));
        DecryptSettings settings{
            .run = {.key = fixture.key, .files = listEncrypted(fixture.folder).files, .lineEnd = "\r\n", .clock = [&] {
                        return stamp(10);
                    }}};
        settings.run.threads = threads;
        Recorder recorder;
        QCOMPARE(DecryptRun(settings).run(recorder, std::atomic<bool>(false)).flag, DecryptFlag::None);
        QCOMPARE(testfiles::names(fixture.folder).filter(QStringLiteral("fu_")).size(), versions);
        for (int version = 1; version <= versions; ++version) {
            const QString fu = version == 1 ? QStringLiteral("fu_a_2023-11-05_10-00-00.txt")
                                            : QStringLiteral("fu_a_2023-11-05_10-00-00 (%1).txt").arg(version);
            QCOMPARE(testfiles::read(fixture.path(fu)), "version " + QByteArray::number(version));
        }
    }

    void logThatCannotBeWritten()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        QDir(fixture.confFolder).removeRecursively();
        const EncryptSummary summary = encryptFolder(fixture, false);
        QVERIFY(!summary.logWritten);
        QCOMPARE(summary.succeeded, 1);
    }

    void stopsBeforeTheNextFile()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        const std::atomic<bool> stop{true};
        const EncryptSummary summary = encryptFolder(fixture, false, nullptr, stop);
        QVERIFY(summary.stopped);
        QCOMPARE(summary.files.size(), 0);
        QCOMPARE(summary.notReached, QStringList{"a.txt"});
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
    }

    void roundTripOfAFolder()
    {
        RunFixture fixture;
        const QByteArray sjisText("\x93\x8C\x8B\x9E\r\n\x82\xA0");
        fixture.put("s.txt", sjisText);
        fixture.put("t.csv", "\"a,b\",007\r\n\r\nc");
        fixture.putDocx("w.docx", {"one", "", "two\tthree"});
        encryptFolder(fixture, false);
        const DecryptSummary summary = decryptFolder(fixture);
        QCOMPARE(summary.flag, DecryptFlag::None);
        QVERIFY(!summary.endedByReadFailure);
        QCOMPARE(testfiles::read(fixture.path("fu_s_2023-11-05_14-07-12.txt")),
                 QByteArray("\xE6\x9D\xB1\xE4\xBA\xAC\r\n\xE3\x81\x82"));
        QCOMPARE(testfiles::read(fixture.path("fu_t_2023-11-05_14-07-13.csv")),
                 QByteArray("\xEF\xBB\xBF\"a,b\",007\r\n,\r\nc,\r\n"));
        QCOMPARE(docxfixtures::listOf(
                     kinds::word::readBodyParagraphs(testfiles::read(fixture.path("fu_w_2023-11-05_14-07-14.docx")))),
                 (QStringList{"one", "", "two\tthree"}));
    }

    // A folder where no output can be written is refused before the run
    // starts (as one that cannot be read), chosen or dropped: never a run
    // that fails file after file.
    void folderThatCannotBeWrittenIsRefused()
    {
#ifdef Q_OS_WIN
        QSKIP("a read-only attribute does not keep files out of a Windows folder");
#else
        if (::geteuid() == 0)
            QSKIP("root writes in any folder (the shared-folder check tries a read-only share)");
#endif
        RunFixture fixture;
        fixture.put("a.txt", "x");
        QVERIFY(QFile::setPermissions(fixture.folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const auto restore =
            qScopeGuard([&] { QFile::setPermissions(fixture.folder, QFileDevice::Permissions(0x7700)); });
        for (const Listing& listing : {listSources(fixture.folder), sourcesDropped({fixture.path("a.txt")})}) {
            QCOMPARE(listing.files.size(), 1);
            QCOMPARE(admitFolder(listing), Admission::FolderUnwritable);
            QVERIFY2(folderUnwritableText(listing).startsWith(QStringLiteral("フォルダーに書き込めません(") +
                                                              QDir::toNativeSeparators(fixture.folder)),
                     qPrintable(folderUnwritableText(listing)));
        }
        QCOMPARE(fixture.names(), QStringList{"a.txt"});
    }

    // Files from several folders, one of which no output can be written in
    // (as root, a read-only folder takes files: the folder's check is the
    // seam): that folder's files fail with the cause, every other file is
    // handled, in either direction. Only a run with no folder to write in is
    // refused before it starts.
    void folderThatCannotBeWrittenStopsOnlyItsFiles_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::newRow("encryption") << true;
        QTest::newRow("decryption") << false;
    }

    void folderThatCannotBeWrittenStopsOnlyItsFiles()
    {
        QFETCH(bool, encryption);
        RunFixture fixture;
        QStringList paths;
        for (const QString folder : {"a", "b", "ro"}) {
            fixture.put(folder + "/x.txt", folder.toUtf8());
            paths.append(fixture.path(folder + "/x.txt"));
        }
        if (!encryption) {
            const EncryptSettings settings{.run = {.key = fixture.key,
                                                   .files = sourcesDropped(paths).files,
                                                   .lineEnd = "\r\n",
                                                   .clock = fixture.clock()},
                                           .conf = config::ConfFolder(fixture.confFolder)};
            Recorder recorder;
            QCOMPARE(EncryptRun(settings).run(recorder, std::atomic<bool>(false)).succeeded, 3);
            paths.clear();
            for (const QString folder : {"a", "b", "ro"})
                paths.append(anFileIn(fixture.path(folder)));
        }
        const QString readOnly = QDir::cleanPath(fixture.path("ro"));
        const WritableCheck check = refusing(readOnly);
        const Listing listing = encryption ? sourcesDropped(paths, check) : encryptedDropped(paths, check);
        QCOMPARE(listing.files.size(), 3);
        QCOMPARE(admitFolder(listing), Admission::Ready);
        const Listing onlyReadOnly =
            encryption ? sourcesDropped({paths.back()}, check) : encryptedDropped({paths.back()}, check);
        QCOMPARE(admitFolder(onlyReadOnly), Admission::FolderUnwritable);
        QVERIFY2(folderUnwritableText(onlyReadOnly)
                     .startsWith(QStringLiteral("フォルダーに書き込めません(") + QDir::toNativeSeparators(readOnly)),
                 qPrintable(folderUnwritableText(onlyReadOnly)));

        const RunSettings run{.key = fixture.key,
                              .files = listing.files,
                              .lineEnd = "\r\n",
                              .clock = fixture.clock(),
                              .whyNotWritable = check};
        Recorder recorder;
        QStringList results;
        QString readOnlyDetail;
        if (encryption) {
            const EncryptSummary summary = EncryptRun({.run = run, .conf = config::ConfFolder(fixture.confFolder)})
                                               .run(recorder, std::atomic<bool>(false));
            QCOMPARE(summary.succeeded, 2);
            for (const EncryptReport& report : summary.files)
                results.append(QFileInfo(report.path).dir().dirName() + u':' + report.message);
            readOnlyDetail = summary.files.back().detail;
            QCOMPARE(summary.files.back().cause, FailureCause::FolderUnwritable);
        } else {
            const DecryptSummary summary = DecryptRun({.run = run}).run(recorder, std::atomic<bool>(false));
            QCOMPARE(summary.succeeded(), 2);
            QVERIFY(!summary.endedByReadFailure);
            for (const DecryptReport& report : summary.files)
                results.append(QFileInfo(report.path).dir().dirName() + u':' + report.message);
            readOnlyDetail = summary.files.back().detail;
            QCOMPARE(summary.files.back().cause, FailureCause::FolderUnwritable);
        }
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[0], QStringLiteral("a:正常終了"));
        QCOMPARE(results[1], QStringLiteral("b:正常終了"));
        QVERIFY2(results[2].startsWith(QStringLiteral("ro:")) &&
                     results[2].endsWith(causeText(FailureCause::FolderUnwritable) + u'(' +
                                         QDir::toNativeSeparators(readOnly) + u')'),
                 qPrintable(results[2]));
        QVERIFY2(readOnlyDetail.contains(QDir::toNativeSeparators(readOnly)) &&
                     readOnlyDetail.contains(QStringLiteral("Permission denied")),
                 qPrintable(readOnlyDetail));
        const QString prefix = encryption ? QStringLiteral("an_") : QStringLiteral("fu_");
        for (const QString folder : {"a", "b", "ro"})
            QCOMPARE(testfiles::names(fixture.path(folder)).filter(QRegularExpression(u'^' + prefix)).size(),
                     folder == "ro" ? 0 : 1);
    }

    // An an file whose name was upper-cased is one to both runs; a source
    // that only begins like one ("An_overview") is a source to both.
    void upperCaseNamesOneRule()
    {
        RunFixture fixture;
        fixture.put("memo.txt", "memo text");
        encryptFolder(fixture, false);
        // Upper-cased as a file server or an old tool may give it (written
        // anew, since Windows keeps the case of a name a rename only changes in case).
        const QByteArray encrypted = testfiles::read(fixture.path("an_memo_2023-11-05_14-07-09.txt"));
        QVERIFY(QFile::remove(fixture.path("an_memo_2023-11-05_14-07-09.txt")));
        fixture.put("AN_MEMO_2023-11-05_14-07-09.txt", encrypted);
        QVERIFY(QFile::remove(fixture.path("memo.txt")));
        fixture.put("An_overview.txt", "overview");
        QStringList results;
        for (const EncryptReport& report : encryptFolder(fixture, false).files)
            results.append(report.fileName + u':' + nameOf(report.kind));
        QCOMPARE(results, (QStringList{"AN_MEMO_2023-11-05_14-07-09.txt:AlreadyEncrypted", "An_overview.txt:Ok"}));

        QStringList listed;
        for (const files::ListedFile& file : listEncrypted(fixture.folder).files)
            listed.append(file.fileName().left(12));
        QCOMPARE(listed, (QStringList{"an_An_overvi", "AN_MEMO_2023"}));  // as Windows sorts, without regard to case
        QCOMPARE(decryptFolder(fixture).flag, DecryptFlag::None);
        const QStringList memo = fixture.names().filter(QRegularExpression("^fu_MEMO_[-_0-9]{19}\\.txt$"));
        QCOMPARE(memo.size(), 1);
        QCOMPARE(testfiles::read(fixture.path(memo.front())), QByteArray("memo text"));
    }

    // What made a file fail is named after the design's words for its kind.
    void causesNamed_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content");  // "<removed>": listed, then removed before the run
        QTest::addColumn<QString>("message");
        QTest::newRow("an empty text") << "e.txt" << QByteArray() << QStringLiteral("文字数オーバー:空のファイルです");
        QTest::newRow("an empty table") << "e.csv" << QByteArray()
                                        << QStringLiteral("ファイル読み込みエラー:空のファイルです");
        QTest::newRow("removed during the run")
            << "r.txt" << QByteArray("<removed>")
            << QStringLiteral("ファイル読み込みエラー:実行中にファイルがなくなりました");
    }
    void causesNamed()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, message);
        RunFixture fixture;
        fixture.put(name, content == "<removed>" ? QByteArray("text") : content);
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        if (content == "<removed>")
            QVERIFY(QFile::remove(fixture.path(name)));
        Recorder recorder;
        const EncryptSummary summary = EncryptRun(settings).run(recorder, std::atomic<bool>(false));
        QCOMPARE(summary.files.size(), 1);
        QCOMPARE(summary.files[0].message, message);
    }

    // Paths given relative to the working folder (a bare name from a
    // command prompt, ".", "..") name their folder for the whole run: the
    // outputs and temporary files land beside the source and nowhere else.
    void relativePathsStayInTheirFolder_data()
    {
        QTest::addColumn<QString>("workingFolder");  // below the fixture's root
        QTest::addColumn<QStringList>("given");
        QTest::newRow("a bare file name") << "data" << QStringList{"a.txt"};
        QTest::newRow("the folder as .") << "data" << QStringList{"."};
        QTest::newRow("the folder as ..") << "data/sub" << QStringList{".."};
        QTest::newRow("a file through ..") << "data/sub" << QStringList{"../a.txt", "../b.pdf"};
    }
    void relativePathsStayInTheirFolder()
    {
        QFETCH(QString, workingFolder);
        QFETCH(QStringList, given);
        RunFixture fixture;
        fixture.put("a.txt", "text");
        QVERIFY(QDir(fixture.folder).mkdir("sub"));
        const QString before = QDir::currentPath();
        const auto restore = qScopeGuard([&] { QDir::setCurrent(before); });
        QVERIFY(QDir::setCurrent(fixture.root.filePath(workingFolder)));
        const Listing listing = sourcesDropped(given);
        QCOMPARE(listing.files.size(), 1);
        EncryptSettings settings{
            .run = {.key = fixture.key, .files = listing.files, .lineEnd = "\r\n", .clock = fixture.clock()},
            .makeGeCopies = true,
            .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        MeddlingWriter writer;
        settings.run.writer = &writer;
        Recorder recorder;
        QCOMPARE(EncryptRun(settings).run(recorder, std::atomic<bool>(false)).succeeded, 1);
        QCOMPARE(writer.stagedAt, QStringList(2, QFileInfo(fixture.folder).absoluteFilePath()));
        QCOMPARE(fixture.names(),
                 (QStringList{"a.txt", "an_a_2023-11-05_14-07-09.txt", "ge_a_2023-11-05_14-07-09.txt", "sub"}));
        QCOMPARE(testfiles::names(fixture.folder + "/sub"), QStringList());
        QCOMPARE(testfiles::names(fixture.root.path()), (QStringList{"conf", "data"}));
    }

    // A key file with a line end after its digits was read by earlier
    // versions with the line end in the key. Its digits are the key now, and
    // files encrypted under the earlier reading still decrypt, saying so.
    void filesOfTheEarlierKeyReadingStillDecrypt_data()
    {
        QTest::addColumn<bool>("earlierKeyGiven");
        QTest::newRow("the earlier reading tried") << true;
        QTest::newRow("the digits alone") << false;
    }
    void filesOfTheEarlierKeyReadingStillDecrypt()
    {
        QFETCH(bool, earlierKeyGiven);
        RunFixture fixture;
        const cipher::KeyParams digits = kinds::keyParams(QStringLiteral("20231105141559"));
        const cipher::KeyParams earlier = kinds::keyParams(QStringLiteral("20231105141559\n"));
        QVERIFY(digits.interleave != earlier.interleave);
        const QByteArray text = QStringLiteral("議事録の本文です。二行目もあります。三行目。").toUtf8();
        fixture.put("m.txt", text);
        fixture.key = earlier;
        encryptFolder(fixture, false);
        QVERIFY(QFile::remove(fixture.path("m.txt")));
        DecryptSettings settings{.run = {.key = digits,
                                         .files = listEncrypted(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .earlierKey = earlierKeyGiven ? std::optional(earlier) : std::nullopt};
        Recorder recorder;
        const DecryptSummary summary = DecryptRun(settings).run(recorder, std::atomic<bool>(false));
        QCOMPARE(summary.files.size(), 1);
        if (earlierKeyGiven) {
            QCOMPARE(summary.files[0].message,
                     QStringLiteral("正常終了(鍵ファイルの以前の読み方の鍵で復号化しました)"));
            const QStringList fu = fixture.names().filter("fu_m_");
            QCOMPARE(fu.size(), 1);
            QCOMPARE(testfiles::read(fixture.path(fu.front())), text);
        } else {
            QCOMPARE(summary.files[0].result, DecryptResult::Failed);
            QVERIFY(fixture.names().filter("fu_").isEmpty());
        }
    }

    // A decryption's words fit what happened: a known cause is no
    // unexpected error, and a summary with none decrypted does not say that
    // some failed.
    void decryptionSummaryWords_data()
    {
        QTest::addColumn<QStringList>("good");     // sources encrypted first, then decrypted
        QTest::addColumn<QStringList>("damaged");  // an files with a digit cut off
        QTest::addColumn<QStringList>("names");    // an files whose names are no an names
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        const QString cannot = QStringLiteral("復号化できませんでした");
        QTest::newRow("one damaged among good ones")
            << QStringList{"a.txt", "b.txt"} << QStringList{"c"} << QStringList{} << QStringLiteral("一部エラー")
            << QStringLiteral("(復号化できなかったファイルがあります)");
        QTest::newRow("every file damaged") << QStringList{} << QStringList{"c", "d"} << QStringList{}
                                            << QStringLiteral("すべてエラー") << u'(' + cannot + u')';
        QTest::newRow("a name not recognised last")
            << QStringList{"a.txt"} << QStringList{} << QStringList{"an_notes.txt"} << QStringLiteral("一部エラー")
            << QStringLiteral("(anファイルではありません)");
        QTest::newRow("no name recognised")
            << QStringList{} << QStringList{} << QStringList{"an_notes.txt", "an_zz.txt"}
            << QStringLiteral("すべてエラー") << QStringLiteral("(anファイルではありません)");
    }
    void decryptionSummaryWords()
    {
        QFETCH(QStringList, good);
        QFETCH(QStringList, damaged);
        QFETCH(QStringList, names);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        RunFixture fixture;
        fixture.put("source.txt", "一つ目のファイル");
        for (const QString& name : good)
            fixture.put(name, "text of " + name.toUtf8());
        encryptFolder(fixture, false);
        const QString sourceAn = fixture.names().filter("an_source_").front();
        const QByteArray digits = testfiles::read(fixture.path(sourceAn));
        QVERIFY(QFile::remove(fixture.path(sourceAn)));
        for (const QString& stem : damaged)
            fixture.put("an_" + stem + "_2023-11-05_14-00-00.txt", digits.chopped(1));
        for (const QString& name : names)
            fixture.put(name, digits);
        const DecryptSummary summary = decryptFolder(fixture);
        const SummaryText text = summaryText(summary);
        QCOMPARE(text.headline, headline);
        QCOMPARE(text.detail, detail);
        for (const DecryptReport& report : summary.files) {
            if (report.result != DecryptResult::Failed)
                continue;
            QCOMPARE(report.message, QStringLiteral("復号化できませんでした:") + causeText(FailureCause::Damaged));
        }
    }

    // An encryption's headline says what share failed: none, some, or every
    // file tried (a stopped run's untried files are no failure). Its count
    // line is spaced as a decryption's.
    void encryptionSummaryWords_data()
    {
        QTest::addColumn<int>("succeeded");
        QTest::addColumn<int>("failed");
        QTest::addColumn<int>("notReached");
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        QTest::newRow("every file encrypted") << 2 << 0 << 0 << QStringLiteral("正常終了") << QString();
        QTest::newRow("one of three failed")
            << 2 << 1 << 0 << QStringLiteral("一部エラー") << QStringLiteral("正常終了:2  エラー:1");
        QTest::newRow("every file failed")
            << 0 << 2 << 0 << QStringLiteral("すべてエラー") << QStringLiteral("正常終了:0  エラー:2");
        QTest::newRow("stopped after one failed")
            << 0 << 1 << 2 << QStringLiteral("一部エラー") << QStringLiteral("正常終了:0  エラー:1");
    }
    void encryptionSummaryWords()
    {
        QFETCH(int, succeeded);
        QFETCH(int, failed);
        QFETCH(int, notReached);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        EncryptSummary summary;
        for (int i = 0; i < succeeded + failed; ++i) {
            EncryptReport report;
            report.kind = i < succeeded ? ResultKind::Ok : ResultKind::Unreadable;
            summary.files.append(report);
        }
        summary.succeeded = succeeded;
        summary.anyFailed = failed > 0;
        summary.stopped = notReached > 0;
        for (int i = 0; i < notReached; ++i)
            summary.notReached.append(QStringLiteral("u%1.txt").arg(i));
        const SummaryText text = summaryText(summary);
        QCOMPARE(text.headline, headline);
        QCOMPARE(text.detail, detail);
        if (failed > 0) {
            DecryptSummary decrypted;
            for (const EncryptReport& report : summary.files) {
                DecryptReport each;
                each.result = report.kind == ResultKind::Ok ? DecryptResult::Ok : DecryptResult::Failed;
                decrypted.files.append(each);
            }
            QCOMPARE(decryptCountLine(decrypted), detail);
        }
    }

    // Files this key refused are said under a decryption's summary whenever
    // there are some, with their share: the key is then the likely cause.
    // Where the key in use is the one made in place of a key file kept
    // aside, the line says this PC's key was replaced and names that file.
    void keyRefusalLineFitsTheShare_data()
    {
        QTest::addColumn<QString>("ended");   // each file: K refused by the key, O decrypted, D damaged, N no an name
        QTest::addColumn<int>("notReached");  // files a stopped run left untried
        QTest::addColumn<bool>("replaced");   // the key in use was made in place of a kept key file
        QTest::addColumn<QString>("line");    // %1: the kept file, %2: this PC's key file
        const QString otherPC = QStringLiteral("この PC の鍵では復号化できませんでした。"
                                               "別の PC の鍵で暗号化されたか、壊れているファイルです。"
                                               "この PC の鍵ファイル: %2");
        const QString replacedKey = QStringLiteral(
            "この PC の鍵では復号化できませんでした。別の鍵で暗号化されたか、壊れているファイルです。"
            "この PC の鍵は、鍵ファイルから鍵を読み取れなかったため"
            "作り直されています。作り直す前の鍵で暗号化されたファイルは、元の鍵の14桁の数字を半角で鍵ファイルに"
            "書き込み、起動し直すと復号化できます。元の鍵ファイル: %1  この PC の鍵ファイル: %2");
        QTest::newRow("every file refused") << "KK" << 0 << false << QStringLiteral("どのファイルも") + otherPC;
        QTest::newRow("three of seven refused")
            << "KOKDONK" << 0 << false << QStringLiteral("7件中3件のファイルは") + otherPC;
        QTest::newRow("none refused") << "ODN" << 0 << false << QString();
        QTest::newRow("every file refused after a replacement")
            << "KKK" << 0 << true << QStringLiteral("どのファイルも") + replacedKey;
        QTest::newRow("some refused after a replacement")
            << "OK" << 0 << true << QStringLiteral("2件中1件のファイルは") + replacedKey;
        QTest::newRow("a stopped run: the untried are no refusal")
            << "K" << 2 << false << QStringLiteral("3件中1件のファイルは") + otherPC;
        QTest::newRow("nothing decrypted, nothing refused") << "DD" << 0 << true << QString();
    }
    void keyRefusalLineFitsTheShare()
    {
        QFETCH(QString, ended);
        QFETCH(int, notReached);
        QFETCH(bool, replaced);
        QFETCH(QString, line);
        RunFixture fixture;
        const QString made = QStringLiteral("20240229235958");
        // A kept key file whose replacement is another key than the one in use stays unnamed.
        testfiles::write(fixture.confFolder + "/tt.hed.unreadable-20230101-000000", "x");
        const QString keptPath = fixture.confFolder + "/tt.hed.unreadable-20240229-235958";
        if (replaced)
            testfiles::write(keptPath, QStringLiteral("２０２３").toUtf8());
        DecryptSummary summary;
        for (const QChar c : ended) {
            DecryptReport report;
            report.result = c == u'O'   ? DecryptResult::Ok
                            : c == u'N' ? DecryptResult::NameNotRecognised
                                        : DecryptResult::Failed;
            report.cause = c == u'K'   ? FailureCause::NotThisKey
                           : c == u'D' ? FailureCause::Damaged
                                       : FailureCause::Other;
            summary.files.append(report);
        }
        for (int i = 0; i < notReached; ++i)
            summary.notReached.append(QStringLiteral("an_u%1_2023-11-05_14-07-09.txt").arg(i));
        summary.stopped = notReached > 0;
        const config::ConfFolder conf(fixture.confFolder);
        const auto shown = [](const QString& path) {
            return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        };
        if (!line.isEmpty())
            line = line.replace(QStringLiteral("%1"), shown(keptPath))
                       .replace(QStringLiteral("%2"), shown(fixture.confFolder + "/tt.hed"));
        QCOMPARE(keyRefusalLine(summary, conf, kinds::keyParams(made)), line);
    }

    // Digits this key does not fit are another PC's, or this PC's own with a
    // digit changed: the decoder cannot tell which, and the summary's line on
    // the key says only what is known (another key, or damaged), in either
    // form. After a replacement it still names the kept file.
    void keyLineSaysOnlyWhatIsKnown_data()
    {
        QTest::addColumn<int>("good");       // files this key decrypts
        QTest::addColumn<int>("refused");    // files whose digits no block of this key fits
        QTest::addColumn<bool>("replaced");  // the key in use was made in place of a kept key file
        QTest::addColumn<QString>("line");   // %1: the kept file, %2: this PC's key file
        const QString refusedBy = QStringLiteral("この PC の鍵では復号化できませんでした。");
        const QString otherPC =
            refusedBy +
            QStringLiteral("別の PC の鍵で暗号化されたか、壊れているファイルです。この PC の鍵ファイル: %2");
        const QString replacedKey =
            refusedBy +
            QStringLiteral("別の鍵で暗号化されたか、壊れているファイルです。"
                           "この PC の鍵は、鍵ファイルから鍵を読み取れなかったため作り直されています。"
                           "作り直す前の鍵で暗号化されたファイルは、元の鍵の14桁の数字を半角で鍵ファイルに"
                           "書き込み、起動し直すと復号化できます。元の鍵ファイル: %1  この PC の鍵ファイル: %2");
        QTest::newRow("two of five refused") << 3 << 2 << false << QStringLiteral("5件中2件のファイルは") + otherPC;
        QTest::newRow("every file refused") << 0 << 2 << false << QStringLiteral("どのファイルも") + otherPC;
        QTest::newRow("one of two refused after a replacement")
            << 1 << 1 << true << QStringLiteral("2件中1件のファイルは") + replacedKey;
        QTest::newRow("every file refused after a replacement")
            << 0 << 1 << true << QStringLiteral("どのファイルも") + replacedKey;
    }
    void keyLineSaysOnlyWhatIsKnown()
    {
        QFETCH(int, good);
        QFETCH(int, refused);
        QFETCH(bool, replaced);
        QFETCH(QString, line);
        RunFixture fixture;
        const QString made = QStringLiteral("20240229235958");  // the key in use, made when the kept file was kept
        fixture.key = kinds::keyParams(made);
        const QString keptPath = fixture.confFolder + "/tt.hed.unreadable-20240229-235958";
        if (replaced)
            testfiles::write(keptPath, QStringLiteral("２０２３").toUtf8());
        for (int i = 0; i < good; ++i)
            fixture.put(QStringLiteral("g%1.txt").arg(i), QStringLiteral("ファイル%1の本文").arg(i).toUtf8());
        encryptFolder(fixture, false);
        for (const QString& name : fixture.names())
            if (!name.startsWith("an_"))
                QVERIFY(QFile::remove(fixture.path(name)));
        for (int i = 0; i < refused; ++i)
            fixture.put(QStringLiteral("an_r%1_2023-11-05_14-00-00.txt").arg(i), "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const DecryptSummary summary = decryptFolder(fixture);
        QCOMPARE(summary.succeeded(), good);
        QCOMPARE(refusedByTheKey(summary), refused);
        for (const DecryptReport& report : summary.files)
            if (report.result != DecryptResult::Ok)
                QCOMPARE(report.message,
                         QStringLiteral("復号化できませんでした:") + causeText(FailureCause::NotThisKey));
        const auto shown = [](const QString& path) {
            return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
        };
        line = line.replace(QStringLiteral("%1"), shown(keptPath))
                   .replace(QStringLiteral("%2"), shown(fixture.confFolder + "/tt.hed"));
        QCOMPARE(keyRefusalLine(summary, config::ConfFolder(fixture.confFolder), fixture.key), line);
    }

    // A decryption's second line says what share failed: errors in part say
    // that some files were not decrypted (most may have been), every file
    // tried failing says that they were not; the reason of the most recent
    // failure stays where it is the design's (a name, an unknown cause).
    void summaryDetailFitsTheShare_data()
    {
        QTest::addColumn<QString>("ended");   // each file: O decrypted, D damaged, U of no known cause, N no an name
        QTest::addColumn<int>("notReached");  // files a stopped run left untried
        QTest::addColumn<QString>("headline");
        QTest::addColumn<QString>("detail");
        const QString some = QStringLiteral("(復号化できなかったファイルがあります)");
        const QString none = QStringLiteral("(復号化できませんでした)");
        QTest::newRow("four of seven decrypted") << "OODODOD" << 0 << QStringLiteral("一部エラー") << some;
        QTest::newRow("one of two decrypted, its failure first") << "DO" << 0 << QStringLiteral("一部エラー") << some;
        QTest::newRow("none decrypted") << "DD" << 0 << QStringLiteral("すべてエラー") << none;
        QTest::newRow("stopped, none decrypted yet") << "D" << 2 << QStringLiteral("一部エラー") << some;
        QTest::newRow("an unknown cause last")
            << "OU" << 0 << QStringLiteral("一部エラー") << QStringLiteral("(予期せぬエラーが発生しました)");
        QTest::newRow("a name not recognised last")
            << "ODN" << 0 << QStringLiteral("一部エラー") << QStringLiteral("(anファイルではありません)");
        QTest::newRow("every file decrypted") << "OO" << 0 << QStringLiteral("正常終了") << QString();
    }
    void summaryDetailFitsTheShare()
    {
        QFETCH(QString, ended);
        QFETCH(int, notReached);
        QFETCH(QString, headline);
        QFETCH(QString, detail);
        DecryptSummary summary;
        for (const QChar c : ended) {
            DecryptReport report;
            report.result = c == u'O'   ? DecryptResult::Ok
                            : c == u'N' ? DecryptResult::NameNotRecognised
                                        : DecryptResult::Failed;
            report.cause = c == u'D' ? FailureCause::Damaged : FailureCause::Other;
            if (report.result == DecryptResult::NameNotRecognised)
                summary.flag = DecryptFlag::NameNotRecognised;
            else if (report.result == DecryptResult::Failed)
                summary.flag = DecryptFlag::OtherFailure;
            summary.files.append(report);
        }
        for (int i = 0; i < notReached; ++i)
            summary.notReached.append(QStringLiteral("an_u%1_2023-11-05_14-07-09.txt").arg(i));
        summary.stopped = notReached > 0;
        const SummaryText text = summaryText(summary);
        QCOMPARE(text.headline, headline);
        QCOMPARE(text.detail, detail);
    }

    // Files of the same name in two folders, one of which takes no output:
    // the failed file's result names its folder, so that the user can tell
    // which one failed, in the result log (a name line and a message line, as
    // ever) and in a decryption's report alike.
    void unwritableFolderIsNamedInTheResult_data()
    {
        QTest::addColumn<bool>("encryption");
        QTest::addColumn<QString>("before");  // what the message says before the cause
        QTest::newRow("encryption") << true << QStringLiteral("ファイル書き込みエラー:");
        QTest::newRow("decryption") << false << QStringLiteral("復号化できませんでした:");
    }
    void unwritableFolderIsNamedInTheResult()
    {
        QFETCH(bool, encryption);
        QFETCH(QString, before);
        RunFixture fixture;
        const QStringList folders{"one", "two"};
        QStringList paths;
        for (const QString& folder : folders) {
            fixture.put(folder + "/x.txt", folder.toUtf8());
            paths.append(fixture.path(folder + "/x.txt"));
        }
        const config::ConfFolder conf(fixture.confFolder, {text::Encoding::Utf8, "\n"});
        if (!encryption) {
            Recorder recorder;
            QCOMPARE(EncryptRun({.run = {.key = fixture.key,
                                         .files = sourcesDropped(paths).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .conf = conf})
                         .run(recorder, std::atomic<bool>(false))
                         .succeeded,
                     2);
            paths.clear();
            for (const QString& folder : folders)
                paths.append(anFileIn(fixture.path(folder)));
        }
        const QString unwritable = QDir::cleanPath(fixture.path("two"));
        const WritableCheck check = refusing(unwritable);
        const Listing listing = encryption ? sourcesDropped(paths, check) : encryptedDropped(paths, check);
        QCOMPARE(listing.files.size(), 2);
        const RunSettings run{.key = fixture.key,
                              .files = listing.files,
                              .lineEnd = "\r\n",
                              .clock = fixture.clock(),
                              .whyNotWritable = check};
        Recorder recorder;
        QList<config::ResultLogEntry> log;
        if (encryption)
            log = resultLog(EncryptRun({.run = run, .conf = conf}).run(recorder, std::atomic<bool>(false)));
        else
            log = resultLog(DecryptRun({.run = run}).run(recorder, std::atomic<bool>(false)));
        QCOMPARE(log.size(), 2);
        const QString message = before + causeText(FailureCause::FolderUnwritable) + u'(' +
                                QDir::toNativeSeparators(QFileInfo(unwritable).absoluteFilePath()) + u')';
        QCOMPARE(log[0].message, QStringLiteral("正常終了"));
        QCOMPARE(log[1].message, message);
        QCOMPARE(recorder.ended.size(), 2);
        QCOMPARE(recorder.ended[1], log[1].fileName + u'=' + message);
        if (encryption)
            QCOMPARE(testfiles::read(fixture.confFolder + "/result.hed"),
                     QString(log[0].fileName + u'\n' + log[0].message + QStringLiteral("\n\n") + log[1].fileName +
                             u'\n' + message + QStringLiteral("\n\n"))
                         .toUtf8());
    }

    void readFailureEndsTheRun()
    {
        RunFixture fixture;
        fixture.put("a.txt", "x");
        fixture.put("b.docx", kinds::word::buildDocument({"y"}));
        encryptFolder(fixture, false);
        fixture.put("an_bad_2023-11-05_14-00-00.csv", "\xFF\xFE");  // not UTF-8: a read failure
        const auto before = fixture.snapshot();
        Recorder recorder;
        const DecryptSummary summary = decryptFolder(fixture, &recorder);
        QVERIFY(summary.endedByReadFailure);
        QCOMPARE(recorder.ended.size(), 2);
        QVERIFY(QFile::exists(fixture.path("fu_a_2023-11-05_14-07-11.txt")));  // before it: kept
        QCOMPARE(fixture.names().filter("fu_").size(), 1);                     // after it: not decrypted
        for (auto it = before.begin(); it != before.end(); ++it)
            QCOMPARE(testfiles::read(fixture.path(it.key())), it.value());
    }

    void failureFlagKeepsTheLastReason_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("flag");
        // Within the .txt group the order is by name.
        QTest::newRow("damaged, then unrecognised") << QStringList{"an_a_2023-11-05_14-07-09.txt", "an_b.txt"} << 1;
        QTest::newRow("unrecognised, then damaged") << QStringList{"an_a.txt", "an_b_2023-11-05_14-07-09.txt"} << 2;
        QTest::newRow("failure before a last success") << QStringList{"an_a.txt", "an_z_2023-11-05_14-07-09.txt"} << 1;
    }
    void failureFlagKeepsTheLastReason()
    {
        QFETCH(QStringList, names);
        QFETCH(int, flag);
        RunFixture fixture;
        fixture.put("z.txt", "good");
        encryptFolder(fixture, false);  // an_z_2023-11-05_14-07-09.txt
        for (const QString& name : names)
            if (!QFile::exists(fixture.path(name)))
                fixture.put(name, "\xEF\xBB\xBF" + QByteArray(200, '9'));
        const DecryptSummary summary = decryptFolder(fixture);
        QCOMPARE(static_cast<int>(summary.flag), flag);
    }

    // Files converted side by side end, take their names and go into the
    // result log exactly as they do one after another: the first file slow,
    // two outputs that want one name, a name already taken, failures among
    // them, and a disk that fills up in the middle.
    void parallelRunIsTheSameAsOneFileAfterAnother_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<QString>("disk");
        QTest::addColumn<qint64>("budget");  // the bytes a full disk takes
        QTest::newRow("2 threads") << 2 << "room" << qint64(0);
        QTest::newRow("4 threads") << 4 << "room" << qint64(0);
        QTest::newRow("4 threads, the disk full after two outputs") << 4 << "full" << qint64(3000);
        // Room for the first files, not for those converted beside the slow one.
        QTest::newRow("4 threads, the disk full while the first file is slow") << 4 << "full" << qint64(400);
        QTest::newRow("4 threads, every ge copy's name refused") << 4 << "no ge names" << qint64(0);
    }
    void parallelRunIsTheSameAsOneFileAfterAnother()
    {
        QFETCH(int, threads);
        QFETCH(QString, disk);
        QFETCH(qint64, budget);
        std::atomic<int> slowUnits{0};
        auto run = [&](int runThreads) {
            RunFixture fixture;
            putMixedFolder(fixture);
            EncryptSettings settings{.run = {.key = fixture.key,
                                             .files = listSources(fixture.folder).files,
                                             .lineEnd = "\n",
                                             .clock = [] { return QDateTime(QDate(2023, 11, 5), QTime(14, 7, 9)); }},
                                     .makeGeCopies = true,
                                     .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Utf8, "\n"})};
            settings.run.threads = runThreads;
            settings.run.encoder = [&](std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget) {
                if (unit == u"slow") {
                    ++slowUnits;
                    QThread::msleep(150);
                }
                return kinds::encodeUnit(unit, cipher, budget);
            };
            files::OutputWriter filling(std::make_shared<FillingDisk<config::FileSaver>>(budget));
            MeddlingWriter meddling;
            meddling.failGeCopies = true;
            files::OutputWriter* writer = disk == "full"          ? static_cast<files::OutputWriter*>(&filling)
                                          : disk == "no ge names" ? &meddling
                                                                  : nullptr;
            Recorder recorder;
            const std::atomic<bool> go{false};
            settings.run.writer = writer;
            EncryptRun(settings).run(recorder, go);
            // Told on the thread that runs it, never on a worker's.
            [&] { QCOMPARE(recorder.calledOn, QSet<Qt::HANDLE>{QThread::currentThreadId()}); }();
            return traceOf(fixture, recorder);
        };
        const RunTrace oneByOne = run(1);
        const RunTrace sideBySide = run(threads);
        QCOMPARE(sideBySide.ended, oneByOne.ended);
        QCOMPARE(sideBySide.log, oneByOne.log);
        QCOMPARE(sideBySide.files.keys(), oneByOne.files.keys());
        QVERIFY(sideBySide == oneByOne);
        QVERIFY(slowUnits.load() >= 4);  // the slow units were there, in each run
        if (disk == "room") {
            // Where x.TXT and x.txt are two files (not on Windows), the slow
            // x.TXT, listed first, has the name and x.txt gets " (2)".
            if (oneByOne.files.contains("x.txt") && oneByOne.files.contains("x.TXT")) {
                cipher::Cipher cipher(RunFixture().key);
                const QByteArray bom("\xEF\xBB\xBF");
                QCOMPARE(oneByOne.files.value("an_x_2023-11-05_14-07-09.txt"),
                         bom + QByteArray::fromStdString(cipher::encryptUnit(u"slow", cipher)));
                QCOMPARE(oneByOne.files.value("an_x_2023-11-05_14-07-09 (2).txt"),
                         bom + QByteArray::fromStdString(cipher::encryptUnit(u"fast", cipher)));
            }
            QVERIFY(oneByOne.files.contains("an_d_2023-11-05_14-07-09 (2).txt"));
        } else if (disk == "full") {
            QVERIFY(!oneByOne.ended.filter(QStringLiteral("=予期せぬエラー")).isEmpty());
        } else {
            // The an file stays, as it did before its ge copy failed, and the report says so.
            QVERIFY(oneByOne.ended.contains(
                QStringLiteral("d.txt=予期せぬエラー:geファイルを作成できませんでした(anファイル "
                               "an_d_2023-11-05_14-07-09 (2).txt は作成済みです)")));
            QVERIFY(oneByOne.files.contains("an_d_2023-11-05_14-07-09 (2).txt"));
            QVERIFY(oneByOne.files.keys().filter("ge_").isEmpty());
        }
    }

    // Files converted side by side are staged by the workers that converted
    // them, never by the run's own thread, which names them and tells their
    // reports in the listing's order.
    void outputsAreStagedOnTheWorkers()
    {
        RunFixture fixture;
        QStringList expected;
        for (int i = 0; i < 8; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i);
            fixture.put(name, "text " + QByteArray::number(i));
            expected.append(name + QStringLiteral("=正常終了"));
        }
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .makeGeCopies = true,
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        settings.run.threads = 4;
        const auto disk = std::make_shared<ThreadNotingDisk>();
        files::OutputWriter writer(disk);
        settings.run.writer = &writer;
        Recorder recorder;
        const std::atomic<bool> go{false};
        EncryptRun(settings).run(recorder, go);
        QCOMPARE(recorder.ended, expected);
        QVERIFY(!disk->threads().isEmpty());
        QVERIFY(!disk->threads().contains(QThread::currentThreadId()));
        QCOMPARE(fixture.names().filter("an_").size(), 8);
        QCOMPARE(fixture.names().filter("ge_").size(), 8);
        QCOMPARE(temporariesIn(fixture), QStringList());
    }

    // The outputs of a group are named several at once, beside each other,
    // and reported in the listing's order; with one file in flight, one
    // after another.
    void outputsAreNamedSideBySide_data()
    {
        QTest::addColumn<int>("threads");
        QTest::addColumn<int>("mostAtOnce");
        QTest::newRow("one in flight") << 1 << 1;
        QTest::newRow("eight in flight") << 8 << 2;
    }
    void outputsAreNamedSideBySide()
    {
        QFETCH(int, threads);
        QFETCH(int, mostAtOnce);
        RunFixture fixture;
        QStringList expected;
        for (int i = 0; i < 12; ++i) {
            const QString name = QStringLiteral("f%1.txt").arg(i, 2, 10, QLatin1Char('0'));
            fixture.put(name, "text " + QByteArray::number(i));
            expected.append(name + QStringLiteral("=正常終了"));
        }
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .makeGeCopies = true,
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        settings.run.threads = threads;
        OverlapNotingWriter writer;
        settings.run.writer = &writer;
        Recorder recorder;
        const std::atomic<bool> go{false};
        EncryptRun(settings).run(recorder, go);
        QCOMPARE(recorder.ended, expected);
        QCOMPARE(recorder.calledOn, QSet<Qt::HANDLE>{QThread::currentThreadId()});
        QCOMPARE(writer.mostAtOnce() >= 2, mostAtOnce >= 2);
        QCOMPARE(fixture.names().filter("an_").size(), 12);
        QCOMPARE(fixture.names().filter("ge_").size(), 12);
        QCOMPARE(temporariesIn(fixture), QStringList());
    }

    // A stop inside a file while the files after it are already converted
    // and staged beside it: the run ends there, and nothing of those files
    // stays, neither an output nor a temporary file.
    void stopInsideAFileLeavesNothingOfTheFilesStagedBeyond()
    {
        RunFixture fixture;
        for (int i = 0; i < 12; ++i)
            fixture.put(QStringLiteral("f%1.csv").arg(i, 2, 10, QLatin1Char('0')),
                        i == 3 ? "stop,here" : "cell " + QByteArray::number(i));
        std::atomic<bool> stop{false};
        EncryptSettings settings{.run = {.key = fixture.key,
                                         .files = listSources(fixture.folder).files,
                                         .lineEnd = "\r\n",
                                         .clock = fixture.clock()},
                                 .makeGeCopies = false,
                                 .conf = config::ConfFolder(fixture.confFolder, {text::Encoding::Cp932, "\r\n"})};
        settings.run.threads = 4;
        settings.run.encoder = [&](std::u16string_view unit, cipher::Cipher& cipher, cipher::CharBudget* budget) {
            if (unit == u"stop") {
                QThread::msleep(300);  // the workers beside it convert and stage the files after it
                stop = true;
            }
            return kinds::encodeUnit(unit, cipher, budget);
        };
        Recorder recorder;
        const EncryptSummary summary = EncryptRun(settings).run(recorder, stop);
        QVERIFY(summary.stopped);
        const QStringList firstThree{QStringLiteral("f00.csv=正常終了"), QStringLiteral("f01.csv=正常終了"),
                                     QStringLiteral("f02.csv=正常終了")};
        QCOMPARE(recorder.ended, firstThree);
        QCOMPARE(fixture.names().filter("an_"),
                 (QStringList{"an_f00_2023-11-05_14-07-09.csv", "an_f01_2023-11-05_14-07-10.csv",
                              "an_f02_2023-11-05_14-07-11.csv"}));
        QCOMPARE(temporariesIn(fixture), QStringList());
    }

    // A decryption converted side by side: the same outputs, and a file that
    // cannot be read at all still ends the run there, leaving nothing of the
    // files converted beyond it.
    void parallelDecryptionStopsAtAReadFailure()
    {
        auto run = [](int threads) {
            RunFixture fixture;
            putMixedFolder(fixture);
            encryptFolder(fixture, false);
            for (const QString& name : fixture.names())
                if (!name.startsWith("an_"))
                    QFile::remove(fixture.path(name));
            fixture.put("an_e_2023-11-05_14-07-09.docx", "not a Word document");  // ends the run
            fixture.put("an_f_2023-11-05_14-07-09.docx", "never reached");
            DecryptSettings settings{.run = {.key = fixture.key,
                                             .files = listEncrypted(fixture.folder).files,
                                             .lineEnd = "\r\n",
                                             .clock = fixture.clock()}};
            settings.run.threads = threads;
            Recorder recorder;
            const std::atomic<bool> go{false};
            const DecryptSummary summary = DecryptRun(settings).run(recorder, go);
            return std::make_pair(summary.endedByReadFailure, traceOf(fixture, recorder));
        };
        const auto oneByOne = run(1);
        const auto sideBySide = run(3);
        QVERIFY(oneByOne.first);
        QVERIFY(sideBySide.first);
        QCOMPARE(sideBySide.second.ended, oneByOne.second.ended);
        QCOMPARE(sideBySide.second.files.keys(), oneByOne.second.files.keys());
        QVERIFY(sideBySide.second == oneByOne.second);
        QVERIFY(oneByOne.second.ended.filter("an_f_").isEmpty());  // never reached
        QVERIFY(oneByOne.second.files.keys().filter("fu_").size() >= 3);
    }
};

QTEST_APPLESS_MAIN(TestRuns)
#include "tst_runs.moc"
