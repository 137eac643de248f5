#include "encrypt_window.h"

#include "app/guard.h"
#include "app/user_dialogs.h"
#include "background_listing.h"
#include "kinds/qt_cipher.h"
#include "refusal_screen.h"
#include "runs/file_listing.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace zelm::app::run_windows {

void encryptFolderOrDrop(const QString& keyText, const RunEnvironment& environment,
                         const std::optional<QStringList>& dropped)
{
    runs::EncryptSettings settings{
        .run = {.key = kinds::keyParams(keyText), .lineEnd = environment.lineEnd, .clock = environment.clock},
        .conf = environment.conf};
    // In this order: the initial folder (a drop needs none), then the ge setting, then the files.
    const QString startFolder =
        dropped ? QString() : environment.conf.readInitialFolder().value_or(QDir::currentPath());
    settings.makeGeCopies = environment.conf.readGeSetting();  // `getf`
    auto list = chosenListing(environment, dropped, startFolder, runs::sourcesDropped, runs::listSources);
    auto* window = new EncryptWindow(environment, std::move(settings), std::move(list));
    window->show();
}

EncryptWindow::EncryptWindow(const RunEnvironment& environment, runs::EncryptSettings settings,
                             std::function<runs::Listing()> list)
    : RunWindow(environment.mainWindow, QStringLiteral("暗号化"), environment.windowOffset), environment_(environment),
      settings_(std::move(settings))
{
    if (!list) {
        showListed(runs::Listing{.nothingChosen = true});
        return;
    }
    listInBackground(*this, *environment_.workers, std::move(list),
                     [this](const runs::Listing& listing) { showListed(listing); });
}

void EncryptWindow::showListed(const runs::Listing& listing)
{
    settings_.run.files = listing.files;
    if (const runs::Admission admission = runs::admissionOf(listing, true); admission != runs::Admission::Ready) {
        showRefusal(*this, admission, runs::refusalText(admission, listing, true));
        return;
    }
    showReady();
    addLeftOutLine(listing);
}

void EncryptWindow::showReady()
{
    spacerLabel_ = addLabel(QStringLiteral("\n"));
    countLabel_ = addLabel(QStringLiteral("選択された%1ファイルを暗号化します").arg(settings_.run.files.size()));
    tellFolder(settings_.run.files, countLabel_);
    addExecuteButton(QStringLiteral("暗号化実行"), "button_a", [this] { onExecuteClicked(); });
}

void EncryptWindow::onExecuteClicked()
{
    if (!beginRunning({countLabel_}, settings_.run.files.size()))
        return;
    // The worker gets its own copy, since the window may be closed and deleted while the current
    // file is still being worked on.
    const runs::EncryptSettings settings = settings_;
    // The first lambda runs on the worker thread and must not touch widgets. The second may use
    // this: startWorker calls it on the GUI thread after checking that the window still exists.
    startWorker<runs::EncryptSummary>(
        *environment_.workers,
        [settings](runs::RunObserver& observer, const std::atomic<bool>& stop) {
            return runs::EncryptRun(settings).run(observer, stop);
        },
        [this](const runs::EncryptSummary& summary) { showSummary(summary); });
}

void EncryptWindow::showSummary(const runs::EncryptSummary& summary)
{
    logWritten_ = summary.logWritten;
    if (!summary.logWritten)
        unsavedLog_ = config::resultLogText(resultLog(summary));
    endRunning();
    // The design shows 終了 first: it is placed after the result here, so
    // that a screen reader reads the result first; the screen is the same.
    const runs::SummaryText text = runs::summaryText(summary);
    if (!summary.anyFailed) {
        addLabel(text.headline, 15, Qt::red)->setObjectName(QStringLiteral("summary"));
        addTextLeftOutLine(summary);
        addLogNotSavedNote(summary);
        addQuitButton(QuitAfterRun::Yes);
        return;
    }
    hideBand(spacerLabel_);
    addLabel(text.headline, 15, Qt::red, QColor(), 10)->setObjectName(QStringLiteral("summary"));
    addLabel(text.detail, 12)->setObjectName(QStringLiteral("counts"));
    addTextLeftOutLine(summary);
    addLogNotSavedNote(summary);
    addQuitButton(QuitAfterRun::Yes);
    auto* check = addButton(QStringLiteral("エラー内容確認"), QColor(0xff, 0xfa, 0xcd), 0);
    check->setObjectName(QStringLiteral("error_cheak"));
    connect(check, &QPushButton::clicked, this, app::guarded("showErrorDetails", [this] { showErrorDetails(); }));
}

// Word documents encrypted without their tables, headers and the like: said,
// so that nobody deletes a source thinking all of it is in its an file.
void EncryptWindow::addTextLeftOutLine(const runs::EncryptSummary& summary)
{
    if (const QString line = runs::textLeftOutLine(summary); !line.isEmpty()) {
        QLabel* label = addLabel(line, 10, Qt::red);
        label->setObjectName(QStringLiteral("text_left_out"));
        label->setWordWrap(true);
    }
}

// The files were handled, but the record of how each ended is not on disk.
void EncryptWindow::addLogNotSavedNote(const runs::EncryptSummary& summary)
{
    if (!summary.logWritten)
        addLabel(QStringLiteral("※実行結果を保存できませんでした"), 10, Qt::red)
            ->setObjectName(QStringLiteral("log_not_saved"));
}

void EncryptWindow::showErrorDetails()
{
    const bool logWritten = logWritten_;
    const QString unsavedLog = unsavedLog_;
    const auto openViewer = environment_.openResultViewer;
    const auto showResults = environment_.showResults;
    closeByClick();
    // A log that could not be written is not read back (the file holds
    // another run's results): this run's results are shown from memory,
    // titled apart from the last encryption's log (実行結果).
    if (logWritten && openViewer)
        openViewer();
    else if (!logWritten && showResults)
        showResults(QStringLiteral("実行結果(今回の暗号化)"), unsavedLog);
}

}  // namespace zelm::app::run_windows
