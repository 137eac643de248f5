// One zelm per working folder: a later start hands its request to the zelm
// already running there, which opens the run; and when that one hangs, has
// ended or is quitting, the later start goes on by itself. Two "zelm" in one
// test: the running copy serves on the test's thread, the later start hands
// over from a thread of its own, as from another process.
#include "app/running_copy.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>

Q_DECLARE_METATYPE(zelm::app::StartRequest::Run)

using namespace zelm;
using namespace std::chrono_literals;
using Run = app::StartRequest::Run;

namespace {

// A later start's hand-over, on a thread of its own.
class LaterStart {
public:
    LaterStart(const QString& folder, app::StartRequest request, std::chrono::milliseconds patience = 5s)
        : copy_(folder), thread_([this, request, patience] {
              answer_ = app::handOver(copy_, request, patience);
              done_ = true;
          })
    {}
    ~LaterStart() { thread_.join(); }
    bool done() const { return done_; }
    app::HandOver answer() const { return answer_; }
    bool holdsTheLock() const { return copy_.claimed(); }

private:
    app::RunningCopy copy_;
    app::HandOver answer_ = app::HandOver::NotTaken;
    std::atomic<bool> done_ = false;
    std::thread thread_;
};

QStringList requestFiles(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("*.request"), QStringLiteral("*.taken")}, QDir::Files);
}

}  // namespace

class TestRunningCopy : public QObject {
    Q_OBJECT

private slots:
    // Each kind of start is taken whole by the running copy: its run, its
    // paths (two sent together stay one request, as a drop of both), a
    // relative path made absolute against the later start's folder.
    void handsOverToTheRunningCopy_data()
    {
        QTest::addColumn<Run>("run");
        QTest::addColumn<QStringList>("paths");
        QTest::addColumn<QStringList>("taken");
        const QString cwd = QDir::currentPath();
        QTest::newRow("a folder to encrypt")
            << Run::Encrypt << QStringList{u"/data/報告"_qs} << QStringList{u"/data/報告"_qs};
        QTest::newRow("two folders sent together")
            << Run::Decrypt << QStringList{u"/a/一"_qs, u"/b/二"_qs} << QStringList{u"/a/一"_qs, u"/b/二"_qs};
        QTest::newRow("a bare name") << Run::Encrypt << QStringList{u"b.txt"_qs}
                                     << QStringList{QDir(cwd).absoluteFilePath(u"b.txt"_qs)};
        QTest::newRow("no paths: to the front") << Run::None << QStringList{} << QStringList{};
    }
    void handsOverToTheRunningCopy()
    {
        QFETCH(Run, run);
        QFETCH(QStringList, paths);
        QFETCH(QStringList, taken);
        QTemporaryDir folder;
        app::RunningCopy running(folder.path());
        QVERIFY(running.claim());
        QList<app::StartRequest> received;
        running.serve([&received](const app::StartRequest& request) { received.append(request); }, [] { return true; });

        LaterStart later(folder.path(), {.run = run, .paths = paths});
        QTRY_VERIFY_WITH_TIMEOUT(later.done(), 5000);
        QCOMPARE(later.answer(), app::HandOver::Taken);
        QVERIFY(!later.holdsTheLock());
        QCOMPARE(received.size(), 1);
        QCOMPARE(received.front().run, run);
        QCOMPARE(received.front().paths, taken);
        QVERIFY(requestFiles(folder.path()).isEmpty());
    }

    // Requests left while the running copy was still starting are taken
    // once it serves, in the order they were left.
    void takesWaitingRequestsInOrder()
    {
        QTemporaryDir folder;
        app::RunningCopy running(folder.path());
        QVERIFY(running.claim());
        std::vector<std::unique_ptr<LaterStart>> starts;
        for (const QString& path : {u"/one"_qs, u"/two"_qs, u"/three"_qs}) {
            starts.push_back(std::make_unique<LaterStart>(folder.path(), app::StartRequest{Run::Encrypt, {path}}));
            QTRY_COMPARE(requestFiles(folder.path()).size(), starts.size());
            QTest::qWait(20);  // one millisecond apart at least
        }
        QStringList received;
        running.serve([&received](const app::StartRequest& request) { received.append(request.paths); },
                      [] { return true; });
        QTRY_VERIFY_WITH_TIMEOUT(std::all_of(starts.begin(), starts.end(), [](auto& s) { return s->done(); }), 5000);
        QCOMPARE(received, (QStringList{u"/one"_qs, u"/two"_qs, u"/three"_qs}));
        for (auto& start : starts)
            QCOMPARE(start->answer(), app::HandOver::Taken);
    }

    // A running copy that hangs (it holds the lock and takes nothing): the
    // later start takes its request back after its patience and goes on.
    void goesOnWhenTheRunningCopyHangs()
    {
        QTemporaryDir folder;
        app::RunningCopy hung(folder.path());
        QVERIFY(hung.claim());
        LaterStart later(folder.path(), {.run = Run::Encrypt, .paths = {u"/data"_qs}}, 300ms);
        QTRY_VERIFY_WITH_TIMEOUT(later.done(), 5000);
        QCOMPARE(later.answer(), app::HandOver::NotTaken);
        QVERIFY(!later.holdsTheLock());
        QVERIFY(requestFiles(folder.path()).isEmpty());
    }

    // A running copy that quits steps aside at the next request: that start
    // goes on by itself at once, holding the lock, and nothing is opened in
    // the copy that is going.
    void goesOnWhenTheRunningCopyQuits()
    {
        QTemporaryDir folder;
        app::RunningCopy quitting(folder.path());
        QVERIFY(quitting.claim());
        int taken = 0;
        quitting.serve([&taken](const app::StartRequest&) { ++taken; }, [] { return false; });
        QElapsedTimer clock;
        clock.start();
        LaterStart later(folder.path(), {.run = Run::Decrypt, .paths = {u"/data"_qs}}, 5s);
        QTRY_VERIFY_WITH_TIMEOUT(later.done(), 5000);
        QCOMPARE(later.answer(), app::HandOver::NotTaken);
        QVERIFY2(clock.elapsed() < 4000, "it did not wait out its patience");
        QVERIFY(later.holdsTheLock());
        QVERIFY(!quitting.claimed());
        QCOMPARE(taken, 0);
        QVERIFY(requestFiles(folder.path()).isEmpty());
    }

    // The lock of a zelm that ended without letting it go (it crashed) is
    // free: the next start runs on its own at once.
    // A lock left by a zelm that has ended is free: one that names a process
    // that has ended, and one that names this very process (Wine gives a new
    // process the number of one that has just ended), held by no copy here.
    void aStaleLockIsFree_data()
    {
        QTest::addColumn<bool>("namesThisProcess");
        QTest::newRow("the number of an ended process") << false;
        QTest::newRow("this process's own number, given again") << true;
    }
    void aStaleLockIsFree()
    {
        QFETCH(bool, namesThisProcess);
        QTemporaryDir folder;
        const QString lockPath = QDir(folder.path()).filePath(u"running.lock"_qs);
        // The lock as a zelm writes it.
        QByteArray lines;
        {
            QLockFile own(lockPath);
            QVERIFY(own.tryLock(0));
            QFile file(lockPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            lines = file.readAll();
        }
        if (!namesThisProcess) {
            QProcess ended;
            ended.start(QCoreApplication::applicationFilePath(), {u"-functions"_qs});
            QVERIFY(ended.waitForStarted());
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished());
            lines = QByteArray::number(pid) + lines.mid(lines.indexOf('\n'));
        }
        QFile file(lockPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(lines);
        file.close();

        app::RunningCopy next(folder.path());
        QVERIFY(next.claim());
        // Once taken, it is held: another copy does not take it.
        app::RunningCopy another(folder.path());
        QVERIFY(!another.claim());
    }

    // A request left by a start that was killed while it waited is not acted on
    // much later; a broken one neither. Both are cleared away.
    void dropsOldAndBrokenRequests()
    {
        QTemporaryDir folder;
        const auto leave = [&folder](const QString& name, const QByteArray& bytes) {
            QFile file(QDir(folder.path()).filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(bytes);
        };
        leave(u"0000000000000001-0000000001-1.request"_qs,
              QJsonDocument(QJsonObject{{u"run"_qs, u"encrypt"_qs},
                                        {u"paths"_qs, QJsonArray{u"/old"_qs}},
                                        {u"left"_qs, QDateTime::currentMSecsSinceEpoch() - 3600 * 1000}})
                  .toJson());
        leave(u"0000000000000002-0000000001-1.request"_qs, "{\"run\": \"encr");
        app::RunningCopy running(folder.path());
        QVERIFY(running.claim());
        int taken = 0;
        running.serve([&taken](const app::StartRequest&) { ++taken; }, [] { return true; });
        QTRY_VERIFY(requestFiles(folder.path()).isEmpty());
        QCOMPARE(taken, 0);
    }

    // One place per conf folder, however it is spelled; another folder has its own.
    void onePlacePerConfFolder()
    {
        QTemporaryDir work;
        QVERIFY(QDir(work.path()).mkpath(u"conf"_qs));
        QVERIFY(QDir(work.path()).mkpath(u"other/conf"_qs));
        const QString conf = QDir(work.path()).filePath(u"conf"_qs);
        QCOMPARE(app::handOverFolder(conf), app::handOverFolder(work.path() + u"/other/../conf"_qs));
        QVERIFY(app::handOverFolder(conf) != app::handOverFolder(QDir(work.path()).filePath(u"other/conf"_qs)));
    }
};

QTEST_MAIN(TestRunningCopy)
#include "tst_running_copy.moc"
