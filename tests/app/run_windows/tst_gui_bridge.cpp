// The bridge between a run's worker thread and the GUI thread, and the
// registry of workers, without any window.
#include "app/run_windows/gui_bridge.h"
#include "app/run_windows/run_worker.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTest>
#include <QThread>

using namespace zelm::app::run_windows;

namespace {

// Until `condition` holds (at most 5 s), without serving the GUI thread's
// events: a queued call stays queued meanwhile.
template <typename Condition>
bool waitUntil(Condition condition)
{
    QDeadlineTimer deadline(5000);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

}  // namespace

class TestGuiBridge : public QObject {
    Q_OBJECT
private slots:
    // A call is carried out on the GUI thread, and the worker goes on only after it.
    void callRunsOnTheGuiThreadAndWaits()
    {
        WorkerRegistry workers;
        QThread* guiThread = QThread::currentThread();
        std::atomic<bool> ranOnGuiThread{false};
        std::atomic<bool> seenAfterCall{false};
        workers.start([&](GuiBridge& bridge, const std::atomic<bool>&) {
            bool done = false;
            bridge.call([&] {
                ranOnGuiThread = QThread::currentThread() == guiThread;
                done = true;
            });
            seenAfterCall = done;
        });
        QTRY_COMPARE(workers.running(), 0);
        QVERIFY(ranOnGuiThread);
        QVERIFY(seenAfterCall);
    }

    // A posted change: the worker goes on without waiting for the GUI thread
    // (which serves no events meanwhile); the change is carried out there
    // later, unless the window went first.
    void postDoesNotWaitAndIsDroppedOnceDetached()
    {
        QObject context;
        GuiBridge bridge(&context);
        QThread* guiThread = QThread::currentThread();
        std::atomic<int> carriedOut{0};
        std::atomic<bool> onGuiThread{false};
        std::atomic<bool> posted{false};
        std::unique_ptr<QThread> worker(QThread::create([&] {
            bridge.post([&] {
                onGuiThread = QThread::currentThread() == guiThread;
                ++carriedOut;
            });
            posted = true;
        }));
        worker->start();
        QVERIFY(waitUntil([&] { return posted.load(); }));  // no event served: it did not wait
        QVERIFY(worker->wait(5000));
        QCOMPARE(carriedOut.load(), 0);
        QTRY_COMPARE(carriedOut.load(), 1);
        QVERIFY(onGuiThread);

        std::unique_ptr<QThread> late(QThread::create([&] { bridge.post([&] { ++carriedOut; }); }));
        late->start();
        QVERIFY(late->wait(5000));
        bridge.detach();
        QCoreApplication::processEvents();
        QCOMPARE(carriedOut.load(), 1);
    }

    // A window closed while its worker waits for the GUI thread: the worker
    // goes on at once, and the call it was waiting for is dropped.
    void windowGoneWhileTheWorkerWaits()
    {
        auto* window = new QObject;
        QPointer<QObject> alive(window);
        std::atomic<GuiBridge*> bridgeSeen{nullptr};
        std::atomic<bool> touchedWindow{false};
        auto worker = std::make_unique<RunWorker>([&](GuiBridge& bridge, const std::atomic<bool>&) {
            bridgeSeen = &bridge;
            bridge.call([&, alive] {
                if (alive)
                    touchedWindow = true;
            });
        });
        worker->start();
        // The worker is inside call(), waiting for the GUI thread.
        QVERIFY(waitUntil([&] { return bridgeSeen.load() && bridgeSeen.load()->hasWaitingCall(); }));
        delete window;            // as a run window closes:
        worker->stopAndDetach();  // its bridge is detached
        QVERIFY(worker->wait());  // the worker did not wait for the GUI thread
        QCoreApplication::processEvents();
        QVERIFY(!touchedWindow);
    }

    // Calls after detaching are dropped and return at once.
    void callsAfterDetachAreDropped()
    {
        std::atomic<int> carriedOut{0};
        auto worker = std::make_unique<RunWorker>([&](GuiBridge& bridge, const std::atomic<bool>& stop) {
            while (!stop)
                QThread::msleep(1);
            for (int i = 0; i < 3; ++i)
                bridge.call([&] { ++carriedOut; });
        });
        worker->start();
        worker->stopAndDetach();
        QVERIFY(worker->wait());
        QCoreApplication::processEvents();
        QCOMPARE(carriedOut.load(), 0);
    }

    // Quitting: every worker is asked to stop and waited for.
    void registryStopsAndWaitsForAll()
    {
        WorkerRegistry workers;
        std::atomic<int> ended{0};
        for (int i = 0; i < 3; ++i)
            workers.start([&](GuiBridge&, const std::atomic<bool>& stop) {
                while (!stop)
                    QThread::msleep(2);
                ++ended;
            });
        QCOMPARE(workers.running(), 3);
        workers.stopAllAndWait();
        QCOMPARE(ended.load(), 3);
        QCOMPARE(workers.running(), 0);
    }
};

QTEST_GUILESS_MAIN(TestGuiBridge)
#include "tst_gui_bridge.moc"
