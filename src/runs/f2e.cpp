/*
 * Runs the encryption screens from the folder choice to the result. f18emain() gathers the
 * settings and opens an EncryptWindow, which shows a ready screen unless there are no files or too
 * many. The button starts a worker that holds its own copy of the settings and reports back
 * through the bridge: first to take the button away, at the end to show the summary. After a run
 * with failures, a further button leads to the result viewer.
 */
#include "f2e.h"

#include "app/guard.h"
#include "app/user_dialogs.h"
#include "bridged_observer.h"
#include "file_listing.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace zelm::runs::f2e {

void f18emain(const QString& tt, const RunEnvironment& environment)
{
    EncryptSettings settings{cipher::deriveKeyParams(tt), false, {}, environment.conf, environment.lineEnd};
    const QString startFolder = environment.conf.readInitialFolder().value_or(QDir::currentPath());
    settings.makeGeCopies = environment.conf.readGeSetting();  // `getf`
    const QString folder = environment.dialogs->chooseFolder(environment.mainWindow, startFolder);
    if (!folder.isEmpty())
        settings.files = listSources(folder);

    auto* window = new EncryptWindow(environment, std::move(settings));
    window->show();
}

EncryptWindow::EncryptWindow(const RunEnvironment& environment, EncryptSettings settings)
    : RunWindow(environment.mainWindow, QStringLiteral("暗号化")), environment_(environment), settings_(std::move(settings))
{
    // Exactly maxFilesPerRun files still run; one more gives the file count screen.
    const auto fl = settings_.files.size();
    if (fl == 0)
        showAbortedScreen();
    else if (fl > maxFilesPerRun)
        showFileCountScreen();
    else
        showReady();
}

void EncryptWindow::showReady()
{
    blank1_ = addLabel(QStringLiteral("\n"));
    txt2_ = addLabel(QStringLiteral("選択された%1ファイルを暗号化します").arg(settings_.files.size()));
    button_a_ = addButton(QStringLiteral("暗号化実行"), Qt::white, 10);
    button_a_->setObjectName(QStringLiteral("button_a"));
    connect(button_a_, &QPushButton::clicked, this, app::guarded("button_a_clicked", [this] { button_a_clicked(); }));
}

void EncryptWindow::button_a_clicked()
{
    // The button is null once removed and disabled once clicked, so a second click starts no
    // second run.
    if (!button_a_ || !button_a_->isEnabled())
        return;
    button_a_->setEnabled(false);  // one worker per run
    hideBand(txt2_);
    txt1_ = addLabel(QStringLiteral("実行中..."), 15);
    txt1_->setObjectName(QStringLiteral("txt1"));

    // Turns null when the window is destroyed, so calls that come back from the run after that do
    // nothing.
    QPointer<EncryptWindow> self(this);
    EncryptSettings settings = settings_;
    RunWorker* worker = environment_.workers->start([self, settings](GuiBridge& bridge, const std::atomic<bool>& stop) {
        EncryptRun run(settings);
        BridgedObserver observer(bridge, [self] {
            if (self)
                self->removeExecuteButton();
        });
        const EncryptSummary summary = run.run(observer, stop);
        bridge.call([self, summary] {
            if (self)
                self->showSummary(summary);
        });
    });
    attachWorker(worker);
}

void EncryptWindow::removeExecuteButton()
{
    // Reached through the observer's callback and again from showSummary(); the null pointer makes
    // the later call return here.
    if (!button_a_)
        return;
    hideBand(button_a_);
    // Deletion waits for the event loop, while the pointer is cleared at once.
    button_a_->deleteLater();
    button_a_ = nullptr;
}

void EncryptWindow::showSummary(const EncryptSummary& summary)
{
    // Kept for error_cheak(), which opens the viewer only if this run's log was written.
    logWritten_ = summary.logWritten;
    if (txt1_)
        hideBand(txt1_);
    removeExecuteButton();
    addQuitButton();
    if (!summary.anyFailed) {
        addLabel(QStringLiteral("正常終了"), 15, Qt::red)->setObjectName(QStringLiteral("summary"));
        return;
    }
    hideBand(blank1_);
    addLabel(QStringLiteral("一部エラー"), 15, Qt::red, QColor(), 10)->setObjectName(QStringLiteral("summary"));
    addLabel(QStringLiteral("正常終了:%1  エラー:%2").arg(summary.succeeded).arg(summary.failed()), 12)
        ->setObjectName(QStringLiteral("counts"));
    auto* check = addButton(QStringLiteral("エラー内容確認"), QColor(0xff, 0xfa, 0xcd), 0, 18);
    check->setObjectName(QStringLiteral("error_cheak"));
    connect(check, &QPushButton::clicked, this, app::guarded("error_cheak", [this] { error_cheak(); }));
}

void EncryptWindow::error_cheak()
{
    // Both values are copied before close(), so nothing after it reads a member of the window,
    // which closing may destroy.
    const bool logWritten = logWritten_;
    const auto openViewer = environment_.openResultViewer;
    close();
    // A log that could not be written is not shown: the file holds another run's results.
    if (logWritten && openViewer)
        openViewer();
}

}  // namespace zelm::runs::f2e
