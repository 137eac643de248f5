#include "decrypt_window.h"

#include "app/guard.h"
#include "app/user_dialogs.h"
#include "app/widget_style.h"
#include "background_listing.h"
#include "kinds/qt_cipher.h"
#include "refusal_screen.h"
#include "runs/file_listing.h"
#include "runs/output_names.h"
#include "text/code_points.h"

#include <QDir>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>

#include <algorithm>
#include <optional>

namespace zelm::app::run_windows {

namespace {
constexpr int nameMargin = 6;  // left and right of the file name line
}  // namespace

void decryptFolderOrDrop(const QString& keyText, const QString& earlierKeyText, const RunEnvironment& environment,
                         const std::optional<QStringList>& dropped)
{
    runs::DecryptSettings settings{
        .run = {.key = kinds::keyParams(keyText), .lineEnd = environment.lineEnd, .clock = environment.clock},
        .earlierKey = kinds::earlierKeyParams(earlierKeyText)};
    // The initial folder is read only when a folder is to be chosen.
    const QString startFolder =
        dropped ? QString() : environment.conf.readInitialFolder().value_or(QDir::currentPath());
    auto list = chosenListing(environment, dropped, startFolder, runs::encryptedDropped, runs::listEncrypted);
    auto* window = new DecryptWindow(environment, std::move(settings), std::move(list));
    window->show();
}

namespace {

// `text` cut in the middle to fit `width`: its start keeps half of the
// room, its end the rest (characters are never split); nullopt when the
// start would keep fewer than `startAtLeast` code units.
std::optional<QString> elidedInTheMiddle(const QString& text, const QFontMetrics& metrics, int width,
                                         qsizetype startAtLeast)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString dots(QChar(0x2026));
    const int room = width - metrics.horizontalAdvance(dots);
    qsizetype startLength = 0;
    while (startLength < text.size()) {
        const qsizetype next = startLength + text::codePointAt(text, startLength).units;
        if (metrics.horizontalAdvance(text.left(next)) > room / 2)
            break;
        startLength = next;
    }
    if (startLength < startAtLeast)
        return std::nullopt;
    const int endRoom = room - metrics.horizontalAdvance(text.left(startLength));
    qsizetype endStart = text.size();
    while (endStart > startLength) {
        qsizetype previous = endStart - 1;
        if (previous > 0 && text[previous].isLowSurrogate() && text[previous - 1].isHighSurrogate())
            --previous;
        if (metrics.horizontalAdvance(text.mid(previous)) > endRoom)
            break;
        endStart = previous;
    }
    return text.left(startLength) + dots + text.mid(endStart);
}

}  // namespace

QString fittedName(const QString& stem, const QFontMetrics& metrics, int width)
{
    if (metrics.horizontalAdvance(stem) <= width)
        return stem;
    // A long name keeps its beginning (what its source was named by, after
    // "an_"), the end of its source's name (what tells such files apart) and
    // its time stamp whole: the middle gives way. Where that leaves no room
    // for the beginning, the time stamp gives way too.
    constexpr qsizetype prefixAndTwo = 5;  // "an_" and two characters of the source's name
    if (const auto stampStart = runs::trailingTimeStamp(stem)) {
        const QString stamp = stem.mid(*stampStart);
        if (const auto source = elidedInTheMiddle(stem.left(*stampStart), metrics,
                                                  width - metrics.horizontalAdvance(stamp), prefixAndTwo))
            return *source + stamp;
    }
    return metrics.elidedText(stem, Qt::ElideMiddle, width);
}

QString fileTypeText(const QString& suffix)
{
    const kinds::FileKind* kind = kinds::kindForSuffix(suffix);
    // An unknown suffix gives a null kind, and the line then ends after its prefix.
    return QStringLiteral("ファイルタイプ：") + (kind ? kind->typeName() : QString());
}

DecryptWindow::DecryptWindow(const RunEnvironment& environment, runs::DecryptSettings settings,
                             std::function<runs::Listing()> list)
    : RunWindow(environment.mainWindow, QStringLiteral("復号化"), environment.windowOffset), environment_(environment),
      settings_(std::move(settings))
{
    if (!list) {
        showListed(runs::Listing{.nothingChosen = true});
        return;
    }
    listInBackground(*this, *environment_.workers, std::move(list),
                     [this](const runs::Listing& listing) { showListed(listing); });
}

void DecryptWindow::showListed(const runs::Listing& listing)
{
    settings_.run.files = listing.files;
    if (const runs::Admission admission = runs::admissionOf(listing, false); admission != runs::Admission::Ready) {
        showRefusal(*this, admission, runs::refusalText(admission, listing, false));
        return;
    }
    if (settings_.run.files.size() == 1)
        showReadyForOne(settings_.run.files.front());
    else
        showReadyForSeveral();
    addLeftOutLine(listing);
}

void DecryptWindow::showReadyForOne(const files::ListedFile& file)
{
    const runs::PathParts parts = runs::PathParts::of(file.path);
    spacerLabel_ = addLabel(QString());
    const QString prefix = QStringLiteral("ファイル名：");
    const QFontMetrics metrics(app::fontOfSize(0));
    // The name gets what the margins and prefix leave: a window 400 wide with a prefix of 80
    // leaves 400 - 12 - 80 = 308.
    fileLabel_ = addLabel(
        prefix + fittedName(parts.stem, metrics, width() - 2 * nameMargin - metrics.horizontalAdvance(prefix)));
    tellFolder(settings_.run.files, fileLabel_);  // its whole path
    fileTypeLabel_ = addLabel(fileTypeText(parts.suffix));
    addExecuteButton(QStringLiteral("復号化実行"), "button_f", [this] { onExecuteClicked(); });
}

// No type line is made here, so fileTypeLabel_ stays null and later code has to allow for that.
void DecryptWindow::showReadyForSeveral()
{
    spacerLabel_ = addLabel(QStringLiteral("\n"));
    fileLabel_ = addLabel(QStringLiteral("選択された%1ファイルを復号化します").arg(settings_.run.files.size()));
    tellFolder(settings_.run.files, fileLabel_);
    addExecuteButton(QStringLiteral("復号化実行"), "button_f", [this] { onExecuteClicked(); });
}

void DecryptWindow::onExecuteClicked()
{
    if (!beginRunning({fileLabel_, fileTypeLabel_}, settings_.run.files.size()))
        return;
    const runs::DecryptSettings settings = settings_;
    startWorker<runs::DecryptSummary>(
        *environment_.workers,
        [settings](runs::RunObserver& observer, const std::atomic<bool>& stop) {
            return runs::DecryptRun(settings).run(observer, stop);
        },
        [this](const runs::DecryptSummary& summary) {
            if (summary.endedByReadFailure)
                showReadError(summary);
            else
                showSummary(summary);
        });
}

void DecryptWindow::showSummary(const runs::DecryptSummary& summary)
{
    endRunning();
    // 終了 after the result (the design shows it first), as a screen reader should meet them.
    const runs::SummaryText text = runs::summaryText(summary);
    addLabel(text.detail.isEmpty() ? text.headline : text.headline + u'\n' + text.detail, 15, Qt::red)
        ->setObjectName(QStringLiteral("summary"));
    if (summary.failed() == 0 && summary.notReached.isEmpty()) {
        addQuitButton(QuitAfterRun::Yes);
        return;
    }
    // Which files, and why: the design's summary says only that some failed.
    hideBand(spacerLabel_);
    addLabel(runs::decryptCountLine(summary), 12)->setObjectName(QStringLiteral("counts"));
    if (const QString line = runs::keyRefusalLine(summary, environment_.conf, settings_.run.key); !line.isEmpty()) {
        QLabel* keyLine = addLabel(line, 10);
        keyLine->setObjectName(QStringLiteral("other_key"));
        keyLine->setWordWrap(true);
    }
    addQuitButton(QuitAfterRun::Yes);
    addErrorDetailsButton(summary);
}

void DecryptWindow::addErrorDetailsButton(runs::DecryptSummary summary)
{
    // A run that ended early reports the files it did not reach as such.
    summary.notReached = runs::filesNotReached(summary, settings_.run.files);
    // The line on the key comes first: the window that showed it closes
    // when the report opens.
    const QString keyLine = runs::keyRefusalLine(summary, environment_.conf, settings_.run.key);
    report_ = (keyLine.isEmpty() ? QString() : keyLine + QStringLiteral("\n\n")) +
              config::resultLogText(runs::resultLog(summary));
    auto* check = addButton(QStringLiteral("エラー内容確認"), QColor(0xff, 0xfa, 0xcd), 0);
    check->setObjectName(QStringLiteral("error_cheak"));
    connect(check, &QPushButton::clicked, this, app::guarded("showErrorDetails", [this] { showErrorDetails(); }));
}

void DecryptWindow::showErrorDetails()
{
    const QString report = report_;
    const auto showResults = environment_.showResults;
    closeByClick();
    // This run's result for every file, from memory: a decryption keeps no
    // log. Titled apart from the last encryption's log (実行結果).
    if (showResults)
        showResults(QStringLiteral("実行結果(今回の復号化)"), report);
}

void DecryptWindow::showReadError(const runs::DecryptSummary& summary)
{
    endRunning();
    for (QWidget* widget : {static_cast<QWidget*>(fileLabel_), static_cast<QWidget*>(fileTypeLabel_),
                            static_cast<QWidget*>(spacerLabel_)}) {
        if (widget)
            hideBand(widget);
    }
    addErrorWord();
    addLabel(QString());
    addLabel(runs::decryptMessage(runs::DecryptResult::ReadFailure), 15)->setObjectName(QStringLiteral("summary"));
    // Which file, and why: the design's screen says only that one could not be read.
    const auto unread = std::find_if(summary.files.crbegin(), summary.files.crend(), [](const runs::DecryptReport& r) {
        return r.result == runs::DecryptResult::ReadFailure;
    });
    if (unread != summary.files.crend()) {
        addOneLine(unread->fileName, QStringLiteral("failed_file"))
            ->setToolTip(QDir::toNativeSeparators(QFileInfo(unread->path).absoluteFilePath()));
        if (const QString why = runs::causeText(unread->cause); !why.isEmpty())
            addWrappedLines(why, QStringLiteral("cause"), 10);
    }
    addQuitButton(QuitAfterRun::Yes);
    addErrorDetailsButton(summary);
}

}  // namespace zelm::app::run_windows
