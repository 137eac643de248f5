// runProgram: the start-up of the program, in the order that decides what
// exists when a step fails.
#include "start_up.h"

#include "instance_slot.h"
#include "log.h"
#include "main_window.h"
#include "running_copy.h"
#include "runs/memory_reuse.h"
#include "runs/run_types.h"
#include "user_dialogs.h"
#include "widget_style.h"
#include "window_roles.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QTextStream>
#include <QTimer>
#include <QTranslator>

namespace zelm::app {
namespace {

// The toolkit's own dialogs in Japanese (the question box, the folder chooser).
void loadJapaneseTranslations(QApplication& app)
{
    // The application owns the translator, which must live as long as it is installed. When
    // loading fails, the dialogs keep the toolkit's own texts.
    auto* translator = new QTranslator(&app);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(translator);
}

void setDefaultIcon(QApplication& app, const config::ConfFolder& conf)
{
    const QString iconPath = conf.iconPath();
    const QIcon icon(iconPath);
    if (!QFileInfo::exists(iconPath) || icon.availableSizes().isEmpty()) {
        qCWarning(lcWindows, "%s is missing or not an icon; using the toolkit's own icon", qUtf8Printable(iconPath));
        return;
    }
    app.setWindowIcon(icon);
}

}  // namespace

StartUp startMainWindow(const config::ConfFolder& conf, UserDialogs& dialogs, const QDateTime& now,
                        const text::TextFormat& format)
{
    constexpr int cannotStart = 1;
    if (!conf.exists()) {
        dialogs.showStartFailure(QStringLiteral("設定フォルダー「%1」が見つかりません。\n作業フォルダーに conf "
                                                "フォルダーを置いてから起動してください。")
                                     .arg(QDir::toNativeSeparators(QFileInfo(conf.folder()).absoluteFilePath())));
        return {nullptr, cannotStart};
    }
    config::LoadedKey key;
    const auto cannotLoadKey = [&](const config::ConfigError& error, const QString& unreadableKeptAs) {
        qCWarning(lcWindows, "%s", error.what());  // the system's own words, for the error output
        dialogs.showStartFailure(runs::keyNotLoadedNotice(conf.keyPath(), error.cause(), unreadableKeptAs));
        return StartUp{nullptr, cannotStart};
    };
    try {
        // A key file that gives no key parameters is kept aside and replaced:
        // used as read, it would leave both folder buttons doing nothing.
        key = conf.loadOrCreateKey(now, runs::givesKeyParams);
    } catch (const config::KeyNotSaved& error) {
        return cannotLoadKey(error, error.unreadableKeptAs);
    } catch (const config::ConfigError& error) {
        return cannotLoadKey(error, QString());
    }
    if (const runs::KeyNotice notice = runs::keyLoadedNotice(key, conf.keyPath()); !notice.text.isEmpty()) {
        dialogs.showStartNotice(notice.text);
        try {
            if (notice.formTold)
                conf.rememberKeyFormTold(key);
        } catch (const config::ConfigError& error) {
            qCWarning(lcWindows, "%s", error.what());  // told again at the next start
        }
    }
    return {new MainWindow(key.text, conf, dialogs, format, key.earlierText), 0};
}

namespace {

// The usage (after what was wrong, for a command line it cannot follow):
// in a message box on Windows, where a program with windows has no console;
// on the console elsewhere. Returns the process's status.
int tellUsage(const StartRequest& request)
{
    // For "--encrypt" without a path, the text is the problem, an empty line and the usage, and
    // the status is usageError (2). Asking for help gives the usage alone and status 0.
    const bool mistaken = request.run == StartRequest::Run::Invalid;
    const QString text = mistaken ? request.problem + QStringLiteral("\n\n") + usageText() : usageText();
#ifdef Q_OS_WIN
    QMessageBox box(mistaken ? QMessageBox::Warning : QMessageBox::Information, QStringLiteral("zelm"), text);
    box.exec();
#else
    QTextStream(mistaken ? stderr : stdout) << text;
#endif
    return mistaken ? usageError : 0;
}

// A later start's request: the main window comes up from wherever it is
// (minimized, under other windows) before any run window it opens.
void bringToFront(MainWindow& window)
{
    if (window.isMinimized())
        window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

}  // namespace

int runProgram(int& argc, char** argv)
{
    zelm::runs::keepFreedMemoryForReuse();
#ifndef Q_OS_WIN
    // The usage goes to the console, before anything needs a display.
    {
        QStringList arguments;
        for (int i = 1; i < argc; ++i)
            arguments.append(QString::fromLocal8Bit(argv[i]));
        if (const StartRequest request = startRequest(arguments);
            request.run == StartRequest::Run::Help || request.run == StartRequest::Run::Invalid)
            return tellUsage(request);
    }
#endif
    // The command line as given, so that Qt reads it whole (on Windows as
    // UTF-16, whatever the paths hold).
    QApplication app(argc, argv);
    const StartRequest request = startRequest(app.arguments().mid(1));
    loadJapaneseTranslations(app);
    announceWindowsAsWindows();
    if (request.run == StartRequest::Run::Help || request.run == StartRequest::Run::Invalid)
        return tellUsage(request);
    StandardDialogs dialogs;

    const config::ConfFolder conf(config::findConfFolder(QCoreApplication::applicationDirPath()));
    // One zelm per working folder: a later start (送る, the start menu) hands
    // its paths to the one running and ends.
    RunningCopy copy(handOverFolder(conf.folder()));
    if (!copy.claim() && handOver(copy, request) == HandOver::Taken)
        return 0;
    setDefaultIcon(app, conf);
    const StartUp start = startMainWindow(conf, dialogs, QDateTime::currentDateTime(), text::platformTextFormat());
    if (!start.window)
        return start.exitStatus;
    const InstanceSlot slot;  // held while this zelm runs
    start.window->setWindowOffset(slot.offset());
    start.window->show();
    if (request.run != StartRequest::Run::None)
        QTimer::singleShot(0, start.window, [window = start.window, request] { window->open(request); });
    const QPointer<MainWindow> window = start.window;
    copy.serve(
        [window](const StartRequest& later) {
            bringToFront(*window);
            window->open(later);
        },
        [window] { return window && window->isVisible(); });  // hidden: quitting
    return app.exec();
}

}  // namespace zelm::app
