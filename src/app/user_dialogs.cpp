#include "user_dialogs.h"

#include "native_folder_picker.h"

#include <QEventLoop>
#include <QFileDialog>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>

namespace zelm::app {

namespace {

// Run windows stay above every other window; a box the user must answer goes
// above them too, and takes the keyboard, or it would wait unseen beneath.
void putOnTop(QWidget& dialog)
{
    dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(0, &dialog, [&dialog] {
        dialog.raise();
        dialog.activateWindow();
    });
}

// The text with each of its numbers as wide as its widest one: a count that
// follows a run (files done) grows up to its total, never past it.
QString widestForm(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("[0-9]+"));
    qsizetype widest = 0;
    for (const QRegularExpressionMatch& match : number.globalMatch(text))
        widest = std::max(widest, match.capturedLength());
    QString widened = text;
    widened.replace(number, QString(widest, u'0'));
    return widened;
}

// Lays the open box out for `widest` and keeps its text's room at that size:
// the box sizes itself anew whenever its text changes, from the room its text
// asks for.
void keepSizeFor(QMessageBox& box, const QString& widest)
{
    auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return;
    const QString shown = box.text();
    box.setText(widest);
    label->setMinimumSize(label->size());
    box.setText(shown);
}

}  // namespace

bool StandardDialogs::askYesNo(QWidget* parent, const QString& title, const QString& question)
{
    return askYesNoFollowing(
        parent, title, [question] { return question; }, DefaultAnswer::Yes);
}

bool StandardDialogs::askYesNoFollowing(QWidget* parent, const QString& title, const std::function<QString()>& question,
                                        DefaultAnswer preselected)
{
    QMessageBox box(QMessageBox::Question, title, question(), QMessageBox::Yes | QMessageBox::No, parent);
    box.button(QMessageBox::Yes)->setText(QStringLiteral("はい"));
    box.button(QMessageBox::No)->setText(QStringLiteral("いいえ"));
    box.setDefaultButton(preselected == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // The box keeps the size it opens with, so that its buttons never move
    // under the pointer: room is kept for the widest its text may become.
    QTimer::singleShot(0, &box, [&box] { keepSizeFor(box, widestForm(box.text())); });
    // As often as a run window shows its progress.
    QTimer follow;
    follow.setInterval(250);
    QObject::connect(&follow, &QTimer::timeout, &box, [&box, &question] {
        const QString now = question();
        if (now != box.text())
            box.setText(now);
    });
    follow.start();
    putOnTop(box);
    return box.exec() == QMessageBox::Yes;
}

namespace {

// While the folder chooser is open, its window takes no input; every other
// window (run windows, viewers, ge dialogs) stays usable. Qt's own modality
// would block those too, since they are children of the main window: Qt's
// chooser is shown without it, and the platform's picker blocks its owner alone.
class BlockedWindow {
public:
    explicit BlockedWindow(QWidget* window)
    {
        if (!window)
            return;
        if (auto* mainWindow = qobject_cast<QMainWindow*>(window))
            blocked_ = {mainWindow->centralWidget(), mainWindow->menuBar()};
        else
            blocked_ = {window};
        // Disabling takes the keyboard off the button that opened the chooser:
        // it goes back there afterwards, not to whatever Qt picks on
        // activation (the first button of the window, 終了).
        focused_ = window->focusWidget();
        for (QWidget* widget : blocked_)
            if (widget)
                widget->setEnabled(false);
    }
    ~BlockedWindow()
    {
        for (QWidget* widget : blocked_)
            if (widget)
                widget->setEnabled(true);
        if (focused_ && focused_->isEnabled() && focused_->isVisible())
            focused_->setFocus(Qt::OtherFocusReason);
    }
    BlockedWindow(const BlockedWindow&) = delete;
    BlockedWindow& operator=(const BlockedWindow&) = delete;

private:
    QList<QPointer<QWidget>> blocked_;
    QPointer<QWidget> focused_;
};

}  // namespace

QString StandardDialogs::chooseFolder(QWidget* parent, const QString& startFolder)
{
    const BlockedWindow blocked(parent);
    if (const std::optional<QString> picked = pickFolderNatively(parent, startFolder))
        return *picked;
    QFileDialog chooser(parent, QString(), startFolder);
    chooser.setFileMode(QFileDialog::Directory);
    chooser.setOption(QFileDialog::ShowDirsOnly);
    chooser.setWindowModality(Qt::NonModal);
    putOnTop(chooser);
    QEventLoop loop;
    QObject::connect(&chooser, &QDialog::finished, &loop, &QEventLoop::quit);
    chooser.show();
    loop.exec();
    if (chooser.result() != QDialog::Accepted || chooser.selectedFiles().isEmpty())
        return QString();
    return chooser.selectedFiles().front();
}

void StandardDialogs::showStartFailure(const QString& message)
{
    QMessageBox box(QMessageBox::Critical, QStringLiteral("zelm"), message);
    putOnTop(box);
    box.exec();
}

void StandardDialogs::showStartNotice(const QString& message)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("zelm"), message);
    putOnTop(box);
    box.exec();
}

}  // namespace zelm::app
