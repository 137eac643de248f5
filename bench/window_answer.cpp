// How long the GUI thread is kept from answering while a run window opens on
// a folder: a timer ticks every 5 ms on the GUI thread while the run window
// of the folder opens, as a drop of the folder on its panel opens it; the
// longest gap between two ticks is the longest a key press on the main
// window would have waited. Ends once the window shows its first screen
// after the listing (its execute or 終了 button), and prints in ms:
//   call <how long opening the window took> longest_gap <ms> ready <ms after the drop>
//   zelm_window_answer encrypt|decrypt FOLDER CONF_FOLDER
#include "app/run_windows/decrypt_window.h"
#include "app/run_windows/encrypt_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

using namespace zelm;

namespace {

// The first screen after the listing: a ready screen's execute button, or an error screen's 終了.
bool firstScreenShown()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!qobject_cast<app::run_windows::RunWindow*>(window))
            continue;
        for (const char* name : {"button_a", "button_f", "quit"})
            if (auto* button = window->findChild<QPushButton*>(QString::fromLatin1(name));
                button && button->isVisible())
                return true;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 4 || (args[1] != u"encrypt" && args[1] != u"decrypt")) {
        std::fprintf(stderr, "usage: zelm_window_answer encrypt|decrypt FOLDER CONF_FOLDER\n");
        return 2;
    }
    const bool encrypting = args[1] == u"encrypt";
    const QString folder = args[2];

    QWidget mainWindow;
    mainWindow.resize(600, 400);
    mainWindow.show();
    app::run_windows::WorkerRegistry workers;
    const app::run_windows::RunEnvironment environment{
        .mainWindow = &mainWindow,
        .conf = config::ConfFolder(args[3]),
        .workers = &workers,
        .lineEnd = QStringLiteral("\r\n"),
    };
    const QString key = QStringLiteral("20231105140709");

    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    qint64 dropAt = -1;
    qint64 callMs = -1;
    qint64 readyAt = -1;
    QTimer ticks;
    ticks.setInterval(5);
    QObject::connect(&ticks, &QTimer::timeout, &mainWindow, [&] {
        const qint64 now = clock.elapsed();
        if (lastTick >= 0 && dropAt >= 0 && readyAt < 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (dropAt >= 0 && readyAt < 0 && firstScreenShown()) {
            readyAt = now - dropAt;
            QTimer::singleShot(0, &application, [] {
                QApplication::closeAllWindows();
                QApplication::quit();
            });
        }
    });
    clock.start();
    ticks.start();
    // The drop a while after the loop runs, so that the ticks are steady by then.
    QTimer::singleShot(100, &mainWindow, [&] {
        lastTick = clock.elapsed();
        dropAt = lastTick;
        if (encrypting)
            app::run_windows::encryptFolderOrDrop(key, environment, QStringList{folder});
        else
            app::run_windows::decryptFolderOrDrop(key, QString(), environment, QStringList{folder});
        callMs = clock.elapsed() - dropAt;
    });
    QTimer::singleShot(120'000, &application, [] { QApplication::exit(1); });
    const int status = QApplication::exec();
    workers.stopAllAndWait();
    std::printf("call %lld longest_gap %lld ready %lld\n", static_cast<long long>(callMs),
                static_cast<long long>(longestGap), static_cast<long long>(readyAt));
    return status;
}
