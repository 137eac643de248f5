#include "f2d.h"

#include "app/guard.h"
#include "app/user_dialogs.h"
#include "bridged_observer.h"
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
    if (!folder.isEmpty())
        settings.files = listEncrypted(folder);

    auto* window = new DecryptWindow(environment, std::move(settings));
    window->show();
}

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
    addExecuteButton();
}

void DecryptWindow::showReadyForSeveral()
{
    blank1_ = addLabel(QStringLiteral("\n"));
    txt2_ = addLabel(QStringLiteral("選択された%1ファイルを復号化します").arg(settings_.files.size()));
    addExecuteButton();
}

void DecryptWindow::addExecuteButton()
{
    button_f_ = addButton(QStringLiteral("復号化実行"), Qt::white, 10);
    button_f_->setObjectName(QStringLiteral("button_f"));
    connect(button_f_, &QPushButton::clicked, this, app::guarded("button_f_clicked", [this] { button_f_clicked(); }));
}

void DecryptWindow::button_f_clicked()
{
    if (!button_f_ || !button_f_->isEnabled())
        return;
    button_f_->setEnabled(false);  // one worker per run
    hideBand(txt2_);
    if (txt3_)
        hideBand(txt3_);
    txt1_ = addLabel(QStringLiteral("実行中..."), 15);
    txt1_->setObjectName(QStringLiteral("txt1"));

    QPointer<DecryptWindow> self(this);
    DecryptSettings settings = settings_;
    RunWorker* worker = environment_.workers->start([self, settings](GuiBridge& bridge, const std::atomic<bool>& stop) {
        DecryptRun run(settings);
        BridgedObserver observer(bridge, [self] {
            if (self)
                self->removeExecuteButton();
        });
        const DecryptSummary summary = run.run(observer, stop);
        bridge.call([self, summary] {
            if (!self)
                return;
            if (summary.endedByReadFailure)
                self->ferror();
            else
                self->showSummary(summary);
        });
    });
    attachWorker(worker);
}

void DecryptWindow::removeExecuteButton()
{
    if (!button_f_)
        return;
    hideBand(button_f_);
    button_f_->deleteLater();
    button_f_ = nullptr;
}

void DecryptWindow::showSummary(const DecryptSummary& summary)
{
    if (txt1_)
        hideBand(txt1_);
    removeExecuteButton();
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
    for (QWidget* widget : {static_cast<QWidget*>(txt1_), static_cast<QWidget*>(txt2_), static_cast<QWidget*>(txt3_),
                            static_cast<QWidget*>(blank1_)}) {
        if (widget)
            hideBand(widget);
    }
    removeExecuteButton();
    addErrorWord();
    addLabel(QString());
    addLabel(QStringLiteral("ファイル読み込みError"), 15)->setObjectName(QStringLiteral("summary"));
    addQuitButton();
}

}  // namespace zelm::runs::f2d
