/*
 * Runs the decryption screens from the folder choice to the result. f18dmain() gathers the
 * settings and opens a DecryptWindow, whose constructor picks the first screen from the number of
 * files found. The button hands a copy of the settings to a worker, and the DecryptSummary that
 * comes back leads either to ferror() or to showSummary().
 */
#include "f2d.h"

#include "app/guard.h"
#include "app/user_dialogs.h"
#include "file_listing.h"
#include "output_names.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

namespace zelm::runs::f2d {

void f18dmain(const QString& tt, const RunEnvironment& environment)
{
    DecryptSettings settings{cipher::deriveKeyParams(tt), {}, environment.lineEnd};
    const QString startFolder = environment.conf.readInitialFolder().value_or(QDir::currentPath());
    const QString folder = environment.dialogs->chooseFolder(environment.mainWindow, startFolder);
    // With no folder chosen the file list stays empty, and the window then opens on its aborted
    // screen.
    if (!folder.isEmpty())
        settings.files = listEncrypted(folder);

    auto* window = new DecryptWindow(environment, std::move(settings));
    window->show();
}

// The suffix carries its dot and its letter case does not matter, so ".TXT" gives the text file
// line; any other suffix gives the label with no type after it.
QString fileTypeText(const QString& suffix)
{
    const QString lower = suffix.toLower();
    if (lower == u".txt")
        return QStringLiteral("ファイルタイプ：テキストファイル");
    if (lower == u".csv")
        return QStringLiteral("ファイルタイプ：CSVファイル");
    if (lower == u".docx")
        return QStringLiteral("ファイルタイプ：Wordファイル");
    return QStringLiteral("ファイルタイプ：");
}

DecryptWindow::DecryptWindow(const RunEnvironment& environment, DecryptSettings settings)
    : RunWindow(environment.mainWindow, QStringLiteral("復号化")), environment_(environment), settings_(std::move(settings))
{
    // The branches go from no files, to too many, to several, to one. Only a lone file has its
    // name checked here; among several, a name that is not recognised shows in the summary's flag
    // instead.
    const auto count = settings_.files.size();
    if (count == 0)
        showAbortedScreen();
    else if (count > maxFilesPerRun)
        showFileCountScreen();
    else if (count > 1)
        showReadyForSeveral();
    else if (!innerStem(PathParts::of(settings_.files.front()).stem))
        showErrorScreen(QString(), QStringLiteral("anファイルではありません"), 15);
    else
        showReadyForOne(settings_.files.front());
}

void DecryptWindow::showReadyForOne(const QString& path)
{
    const PathParts parts = PathParts::of(path);
    blank1_ = addLabel(QString());
    txt2_ = addLabel(QStringLiteral("ファイル名：") + parts.stem);
    txt3_ = addLabel(fileTypeText(parts.suffix));
    addExecuteButton(QStringLiteral("復号化実行"), "button_f", [this] { button_f_clicked(); });
}

void DecryptWindow::showReadyForSeveral()
{
    blank1_ = addLabel(QStringLiteral("\n"));
    txt2_ = addLabel(QStringLiteral("選択された%1ファイルを復号化します").arg(settings_.files.size()));
    addExecuteButton(QStringLiteral("復号化実行"), "button_f", [this] { button_f_clicked(); });
}

void DecryptWindow::button_f_clicked()
{
    if (!beginRunning({txt2_, txt3_}))
        return;
    // The worker's function captures this copy, so the run does not read its settings from the
    // window while it works.
    const DecryptSettings settings = settings_;
    startWorker<DecryptSummary>(
        *environment_.workers,
        [settings](RunObserver& observer, const std::atomic<bool>& stop) { return DecryptRun(settings).run(observer, stop); },
        [this](const DecryptSummary& summary) {
            if (summary.endedByReadFailure)
                ferror();
            else
                showSummary(summary);
        });
}

void DecryptWindow::showSummary(const DecryptSummary& summary)
{
    endRunning();
    addQuitButton();
    QString text = QStringLiteral("正常終了");
    if (summary.flag == DecryptFlag::NameNotRecognised)
        text = QStringLiteral("一部エラー\n(anファイルではありません)");
    else if (summary.flag == DecryptFlag::OtherFailure)
        text = QStringLiteral("一部エラー\n(予期せぬエラーが発生しました)");
    addLabel(text, 15, Qt::red)->setObjectName(QStringLiteral("summary"));
}

void DecryptWindow::ferror()
{
    endRunning();
    // txt3_ is set only on the screen for one file, so each label is checked before it is hidden.
    for (QWidget* widget : {static_cast<QWidget*>(txt2_), static_cast<QWidget*>(txt3_), static_cast<QWidget*>(blank1_)}) {
        if (widget)
            hideBand(widget);
    }
    addErrorWord();
    addLabel(QString());
    addLabel(QStringLiteral("ファイル読み込みError"), 15)->setObjectName(QStringLiteral("summary"));
    addQuitButton();
}

}  // namespace zelm::runs::f2d
