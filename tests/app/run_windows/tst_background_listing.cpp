// A run window lists its files on a worker: a listing held up (as on a slow
// share) keeps neither the window nor the program from answering.
#include "app/run_windows/background_listing.h"
#include "kinds/qt_cipher.h"
#include "run_window_fixture.h"

#include <QTest>

#include <condition_variable>
#include <memory>
#include <mutex>

using namespace zelm;
using app::run_windows::RunWindow;

namespace {

// A listing that waits, on the worker, until the test lets it go on.
struct HeldListing {
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;

    std::function<runs::Listing()> of(const QString& folder, bool encrypted)
    {
        return [this, folder, encrypted] {
            std::unique_lock lock(mutex);
            entered = true;
            changed.wait(lock, [this] { return released; });
            return encrypted ? runs::listEncrypted(folder) : runs::listSources(folder);
        };
    }
    bool hasEntered()
    {
        std::lock_guard lock(mutex);
        return entered;
    }
    void release()
    {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

struct ListingFixture : RunWindowFixture {
    HeldListing held;
    // Let go whatever happens, so that no worker waits past the test.
    ~ListingFixture() { held.release(); }

    app::run_windows::RunEnvironment environment()
    {
        return {.mainWindow = window,
                .dialogs = &dialogs,
                .conf = config::ConfFolder(conf, {text::Encoding::Utf8, "\n"}),
                .workers = &window->workers(),
                .lineEnd = QStringLiteral("\n")};
    }
    // The window of one direction on the data folder, its listing held.
    RunWindow* openHeld(bool decrypting)
    {
        const auto key = kinds::keyParams(QStringLiteral("20231105141559"));
        RunWindow* runWindow = nullptr;
        if (decrypting)
            runWindow =
                new DecryptWindow(environment(), runs::DecryptSettings{.run = {.key = key}}, held.of(data, true));
        else
            runWindow =
                new EncryptWindow(environment(), runs::EncryptSettings{.run = {.key = key}, .conf = environment().conf},
                                  held.of(data, false));
        runWindow->show();
        return runWindow;
    }
};

}  // namespace

class TestBackgroundListing : public QObject {
    Q_OBJECT
private slots:
    // While the listing is held, the window shows 読み込み中… and nothing to
    // press, and the GUI thread goes on; once it ends, the ready screen comes.
    void readyScreenAfterTheListing_data()
    {
        QTest::addColumn<bool>("decrypting");
        QTest::addColumn<QString>("count");
        QTest::addColumn<QString>("execute");
        QTest::newRow("encryption") << false << QStringLiteral("選択された2ファイルを暗号化します")
                                    << QStringLiteral("暗号化実行");
        QTest::newRow("decryption") << true << QStringLiteral("選択された2ファイルを復号化します")
                                    << QStringLiteral("復号化実行");
    }
    void readyScreenAfterTheListing()
    {
        QFETCH(bool, decrypting);
        QFETCH(QString, count);
        QFETCH(QString, execute);
        ListingFixture fixture;
        fixture.open();
        const QStringList names = decrypting
                                      ? QStringList{"an_a_2023-11-05_14-07-09.txt", "an_b_2023-11-05_14-07-09.csv"}
                                      : QStringList{"a.txt", "b.csv"};
        for (const QString& name : names)
            fixture.put(name, "x");
        const QPointer<RunWindow> window = fixture.openHeld(decrypting);
        QTRY_VERIFY(fixture.held.hasEntered());
        QCOMPARE(visibleLabels(window).filter(QStringLiteral("読み込み中…")).size(), 1);
        QVERIFY(!visibleLabels(window).contains(count));
        QCOMPARE(visibleButtons(window), QStringList());
        // The GUI thread answers meanwhile: its events are handled, and the
        // main window's other panel opens a run window of its own.
        bool answered = false;
        QTimer::singleShot(0, window, [&answered] { answered = true; });
        QTRY_VERIFY(answered);
        fixture.dialogs.folders.push_back(QString());  // that chooser cancelled
        fixture.child<QPushButton>(decrypting ? "btn2" : "btn3")->click();
        QCOMPARE(fixture.window->findChildren<RunWindow*>().size(), 2);

        fixture.held.release();
        QTRY_VERIFY(window && visibleLabels(window).contains(count));
        QVERIFY(visibleLabels(window).filter(QStringLiteral("読み込み中…")).isEmpty());
        QCOMPARE(visibleButtons(window), QStringList{execute});
        QCOMPARE(window->focusWidget(), button(window, execute));
        QTRY_COMPARE(fixture.window->workers().running(), 0);  // the listing's worker has ended
    }

    // The close box and Esc close the window while its listing is held, at
    // once; the listing that comes later is dropped, and nothing is written.
    void closingWhileListed_data()
    {
        QTest::addColumn<bool>("decrypting");
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("encryption, close box") << false << false;
        QTest::newRow("encryption, Esc") << false << true;
        QTest::newRow("decryption, close box") << true << false;
        QTest::newRow("decryption, Esc") << true << true;
    }
    void closingWhileListed()
    {
        QFETCH(bool, decrypting);
        QFETCH(bool, byEscape);
        ListingFixture fixture;
        fixture.open();
        fixture.put(decrypting ? "an_a_2023-11-05_14-07-09.txt" : "a.txt", "x");
        const auto before = fixture.snapshot();
        const QPointer<RunWindow> window = fixture.openHeld(decrypting);
        QTRY_VERIFY(fixture.held.hasEntered());
        if (byEscape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            QVERIFY(window->close());
        QTRY_VERIFY(window.isNull());  // while the listing is still held
        QCOMPARE(fixture.window->workers().running(), 1);

        fixture.held.release();
        QTRY_COMPARE(fixture.window->workers().running(), 0);
        QTest::qWait(50);  // the dropped listing's turn on the GUI thread
        QVERIFY(fixture.window->findChildren<RunWindow*>().isEmpty());
        QCOMPARE(fixture.snapshot(), before);
    }
};

QTEST_MAIN(TestBackgroundListing)
#include "tst_background_listing.moc"
