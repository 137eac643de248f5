#include "run_window.h"

#include "app/guard.h"
#include "app/keyboard.h"
#include "app/user_dialogs.h"
#include "app/widget_style.h"
#include "runs/output_names.h"
#include "text/code_points.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace zelm::app::run_windows {

namespace {
constexpr int windowWidth = 300;
constexpr int windowHeight = 150;
constexpr int buttonMargin = 10;         // space left and right of a button
constexpr int progressDelayMs = 500;     // shorter runs show no bar
constexpr int progressIntervalMs = 250;  // at most four updates a second
constexpr int progressBarHeight = 6;
}  // namespace

RunWindow::RunWindow(QWidget* parent, const QString& title, QPoint offset)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint),
      opener_(parent ? parent->window()->focusWidget() : nullptr)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(windowWidth, windowHeight);
    move(app::cascadedOrigin(app::centredOrigin(app::screenSize(), {windowWidth, windowHeight}) + offset, this));
}

RunWindow::~RunWindow()
{
    if (worker_)
        worker_->stopAndDetach();
}

namespace {

// For a double click's time after a run window closed under the pointer,
// clicks on the window beneath it are dropped: the second click of a double
// click on 終了 or エラー内容確認 would otherwise press what lies under it
// (a panel's フォルダーを選ぶ, opening the chooser).
class ClickShield final : public QObject {
public:
    explicit ClickShield(QWidget* shielded) : QObject(qApp), shielded_(shielded)
    {
        qApp->installEventFilter(this);
        QTimer::singleShot(QApplication::doubleClickInterval(), this, [this] { deleteLater(); });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease &&
            type != QEvent::MouseButtonDblClick)
            return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        return widget && shielded_ && widget->window() == shielded_;
    }

private:
    QPointer<QWidget> shielded_;
};

}  // namespace

void RunWindow::closeEvent(QCloseEvent* event)
{
    // The run stops after its current file and shows nothing more.
    if (worker_)
        worker_->stopAndDetach();
    // Closed by a click of its own: the window beneath does not take the rest of a double click.
    if (closingByClick_)
        if (QWidget* beneath = parentWidget())
            new ClickShield(beneath->window());
    // The keyboard goes back where it was when this window opened (the
    // button that opened it), not to whatever the window beneath picks; the
    // window beneath is not raised (a viewer this window opened stays on top).
    if (QPointer<QWidget> opener = opener_) {
        QTimer::singleShot(0, opener, [opener] {
            if (opener && opener->isEnabled() && opener->isVisible())
                opener->setFocus(Qt::OtherFocusReason);
        });
    }
    event->accept();
}

QLabel* RunWindow::addLabel(const QString& text, int points, const QColor& textColour, const QColor& background,
                            int padding)
{
    auto* label = new QLabel(text, this);
    label->setFont(app::fontOfSize(points));
    label->setAlignment(Qt::AlignCenter);
    app::paintLabel(label, background, textColour);
    bands_.append({label, false, padding});
    label->show();
    relayout();
    return label;
}

QPushButton* RunWindow::addButton(const QString& text, const QColor& background, int padding)
{
    auto* button = new QPushButton(text, this);
    button->setFont(app::fontOfSize(0));
    app::paintButton(button, background, Qt::black);
    app::pressableByKeyboard(button);
    bands_.append({button, true, padding});
    button->show();
    relayout();
    return button;
}

namespace {

// `path` and `tail` in `room` pixels: whole where they fit; else the
// folder's own name stays whole and what leads to it loses its middle; a
// name too long for that loses its own middle.
QString fittedPath(const QString& path, const QString& tail, const QFontMetrics& metrics, int room)
{
    if (metrics.horizontalAdvance(path + tail) <= room)
        return path + tail;
    const qsizetype cut = path.lastIndexOf(QDir::separator());
    const QString lead = path.left(cut + 1);
    const QString name = path.mid(cut + 1);
    const int leadRoom = room - metrics.horizontalAdvance(name + tail);
    // At least a few characters of the beginning, or the line says too little of where.
    if (cut > 0 && leadRoom >= metrics.horizontalAdvance(lead.left(3) + QChar(0x2026)))
        return metrics.elidedText(lead, Qt::ElideMiddle, leadRoom) + name + tail;
    return metrics.elidedText(path, Qt::ElideMiddle, room - metrics.horizontalAdvance(tail)) + tail;
}

}  // namespace

void RunWindow::tellFolder(const files::ListedFiles& files, QLabel* line)
{
    if (files.isEmpty())
        return;
    // The folders in the order their files come; dropped files may come from several.
    QStringList folders;
    for (const files::ListedFile& file : files)
        if (const QString folder = QDir::toNativeSeparators(runs::PathParts::of(file.path).folder);
            !folders.contains(folder))
            folders.append(folder);
    const QString where = files.size() == 1 ? QDir::toNativeSeparators(files.front().path) : folders.front();
    setAccessibleDescription(QStringLiteral("フォルダー: %1").arg(folders.join(QStringLiteral("、"))));
    if (line)
        line->setToolTip(where);

    // A line above the design's ones, in the default font and a quieter
    // colour: it names the run, it is not part of what the screen says.
    folderLine_ = new QLabel(this);
    folderLine_->setObjectName(QStringLiteral("folder"));
    folderLine_->setFont(app::fontOfSize(0));
    folderLine_->setAlignment(Qt::AlignCenter);
    app::paintLabel(folderLine_, QColor(), QColor(0x50, 0x50, 0x50));
    const QString tail = folders.size() > 1 ? QStringLiteral(" ほか%1フォルダー").arg(folders.size() - 1) : QString();
    folderLine_->setText(fittedPath(folders.front(), tail, folderLine_->fontMetrics(), width() - 2 * buttonMargin));
    folderLine_->setToolTip(folders.join(u'\n'));
    folderLine_->setAccessibleDescription(QStringLiteral("フォルダー: %1").arg(folders.join(QStringLiteral("、"))));
    bands_.prepend({folderLine_, false, 0});
    folderLine_->show();
    relayout();
}

void RunWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc on a screen with 終了 does what 終了 does; on a ready screen it
    // closes the window, as its close box does (nothing has run).
    if (event->key() == Qt::Key_Escape && quitButton_ && quitButton_->isVisible()) {
        quitButton_->click();
        return;
    }
    if (event->key() == Qt::Key_Escape && executeButton_ && executeButton_->isEnabled() && !runningLabel_) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RunWindow::addQuitButton(QuitAfterRun afterRun)
{
    auto* quit = addButton(QStringLiteral("終了"), Qt::white, 10);
    quitButton_ = quit;
    quit->setObjectName(QStringLiteral("quit"));
    quit->setFocus();  // the screen's main button: Enter presses it
    // Focused at once, it tells a screen reader what the screen says above it.
    QStringList said;
    for (const Band& band : bands_)
        if (const auto* label = qobject_cast<QLabel*>(band.widget); label && !band.atBottom && label != folderLine_)
            if (const QString text = QString(label->text()).replace(u'\n', u' ').trimmed(); !text.isEmpty())
                said.append(text);
    quit->setAccessibleDescription(said.join(u' '));
    QElapsedTimer shown;
    shown.start();
    connect(quit, &QPushButton::clicked, this, app::guarded("quit", [this, shown, afterRun] {
                if (afterRun == QuitAfterRun::No || shown.elapsed() >= QApplication::doubleClickInterval())
                    closeByClick();
            }));
}

QLabel* RunWindow::addErrorWord()
{
    return addLabel(QStringLiteral("Error"), 20, Qt::red, Qt::yellow);
}

void RunWindow::showErrorScreen(const QString& third, const QString& fourth, int fourthPoints)
{
    addLabel(QString());
    addErrorWord();
    addLabel(third, third.isEmpty() ? 0 : 15);
    addLabel(fourth, fourthPoints)->setObjectName(QStringLiteral("message"));
    addQuitButton();
}

void RunWindow::showAbortedScreen(const QString& reason)
{
    // The design's screen with its empty third line given to the reason,
    // under 中断されました: the same height, so the frame stays as it is.
    addLabel(QString());
    addErrorWord();
    addLabel(QStringLiteral("中断されました"), 15)->setObjectName(QStringLiteral("message"));
    addOneLine(reason, QStringLiteral("reason"));
    addQuitButton();
}

QLabel* RunWindow::addOneLine(const QString& text, const QString& name)
{
    QLabel* label = addLabel(QString());
    label->setObjectName(name);
    // One line across the window. A longer text takes a second line from its
    // parenthesis on (a larger text size, a longer count); a line that still
    // does not fit keeps both its ends, and the tooltip has the text whole.
    const QFontMetrics metrics = label->fontMetrics();
    const int room = windowWidth - 2 * buttonMargin;
    QStringList lines{text};
    if (const qsizetype open = text.indexOf(u'('); metrics.horizontalAdvance(text) > room && open > 0)
        lines = QStringList{text.left(open), text.mid(open)};
    for (QString& line : lines)
        line = metrics.elidedText(line, Qt::ElideMiddle, room);
    label->setText(lines.join(u'\n'));
    label->setToolTip(text);
    relayout();
    return label;
}

QLabel* RunWindow::addWrappedLines(const QString& text, const QString& name, int points)
{
    QLabel* label = addLabel(QString(), points);
    label->setObjectName(name);
    // Japanese has no spaces to break at: each line takes what fits, and a
    // line never starts with a closing mark.
    const QFontMetrics metrics = label->fontMetrics();
    const int room = windowWidth - 2 * buttonMargin;
    const QString closing = QStringLiteral("。、）)」』・ー");
    QStringList lines;
    QString line;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype units = text::codePointAt(text, at).units;
        const QString next = text.mid(at, units);
        if (!line.isEmpty() && metrics.horizontalAdvance(line + next) > room && !closing.contains(next)) {
            lines.append(line);
            line.clear();
        }
        line += next;
        at += units;
    }
    if (!line.isEmpty())
        lines.append(line);
    label->setText(lines.join(u'\n'));
    relayout();
    return label;
}

void RunWindow::addLeftOutLine(const runs::Listing& listing)
{
    const QString line = runs::leftOutLine(listing);
    if (line.isEmpty())
        return;
    leftOutLabel_ = addOneLine(line, QStringLiteral("left_out"));
    leftOutLabel_->setToolTip(runs::leftOutDetails(listing));
}

void RunWindow::addExecuteButton(const QString& text, const char* name, std::function<void()> clicked)
{
    executeButton_ = addButton(text, Qt::white, 10);
    executeButton_->setObjectName(QString::fromLatin1(name));
    executeButton_->setFocus();
    connect(executeButton_, &QPushButton::clicked, this, app::guarded(name, std::move(clicked)));
}

bool RunWindow::beginRunning(std::initializer_list<QWidget*> hidden, qsizetype fileCount)
{
    if (!executeButton_ || !executeButton_->isEnabled() || runningLabel_)
        return false;
    executeButton_->setEnabled(false);
    if (leftOutLabel_)
        hideBand(leftOutLabel_);
    for (QWidget* widget : hidden)
        if (widget)
            hideBand(widget);
    runningLabel_ = addLabel(QStringLiteral("実行中..."), 15);
    runningLabel_->setObjectName(QStringLiteral("txt1"));

    progressBar_ = new QProgressBar(this);
    progressBar_->setAccessibleName(QStringLiteral("処理したファイル数"));
    progressBar_->setObjectName(QStringLiteral("progress"));
    progressBar_->setRange(0, static_cast<int>(fileCount));
    progressBar_->setTextVisible(false);
    progressBar_->setFixedSize(windowWidth - 4 * buttonMargin, progressBarHeight);
    progressBar_->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(progressIntervalMs);
    QElapsedTimer running;
    running.start();
    connect(progressTimer_, &QTimer::timeout, this, [this, running] {
        if (running.elapsed() >= progressDelayMs)
            showProgress();
    });
    progressTimer_->start();
    return true;
}

void RunWindow::showProgress()
{
    if (!progressBar_->isVisible()) {
        bands_.append({progressBar_, false, 2});
        progressBar_->show();
        relayout();
    }
    progressBar_->setValue(filesDone_->load());
}

void RunWindow::closeByClick()
{
    closingByClick_ = true;
    close();
}

std::optional<RunWindow::Progress> RunWindow::progress() const
{
    // Running from the execute button to the last screen: while its progress timer ticks.
    if (!progressTimer_ || !progressTimer_->isActive())
        return std::nullopt;
    return Progress{filesDone_->load(), progressBar_->maximum()};
}

void RunWindow::endRunning()
{
    if (progressTimer_)
        progressTimer_->stop();
    if (progressBar_)
        hideBand(progressBar_);
    if (runningLabel_)
        hideBand(runningLabel_);
    removeExecuteButton();
}

void RunWindow::removeExecuteButton()
{
    if (!executeButton_)
        return;
    hideBand(executeButton_);
    executeButton_->deleteLater();
    executeButton_ = nullptr;
}

void RunWindow::hideBand(QWidget* widget)
{
    for (qsizetype i = 0; i < bands_.size(); ++i) {
        if (bands_[i].widget == widget) {
            bands_.removeAt(i);
            widget->hide();
            relayout();
            return;
        }
    }
}

void RunWindow::relayout()
{
    // Heights first: a label as tall as its text (an empty label is one line,
    // "\n" two), a widget of fixed size (the progress bar) as it is.
    QList<int> heights;
    int content = 0;
    int padding = 0;
    for (const Band& band : bands_) {
        QWidget* widget = band.widget;
        int height = widget->sizeHint().height();
        if (!band.atBottom) {
            const auto* label = qobject_cast<QLabel*>(widget);
            const int lines = label ? static_cast<int>(label->text().count(u'\n')) + 1 : 1;
            const bool fixedSize = widget->minimumSize() == widget->maximumSize();
            height = fixedSize ? widget->height() : qMax(height, lines * widget->fontMetrics().height());
        }
        heights.append(height);
        content += height;
        padding += 2 * band.padding;
    }
    // The window is the design's 300 × 150 unless a text would not fit it (a
    // larger text size): then it grows round its centre until every text fits.
    int wanted = windowWidth;
    for (const Band& band : bands_) {
        const bool fixedSize = band.widget->minimumSize() == band.widget->maximumSize();
        if (!fixedSize)
            wanted = qMax(wanted, band.widget->sizeHint().width() + 2 * buttonMargin);
    }
    const QSize size(wanted, qMax(windowHeight, content));
    if (size != this->size()) {
        const QPoint centre = geometry().center();
        setFixedSize(size);
        move(centre - QPoint(size.width() / 2, size.height() / 2));
    }
    // Where the texts and their spacing do not fit the window, the spacing
    // gives way first, so that no text is covered by another.
    const double spacing = padding > 0 ? qBound(0.0, double(height() - content) / padding, 1.0) : 1.0;

    int top = 0;
    int bottom = height();
    for (qsizetype i = 0; i < bands_.size(); ++i) {
        const Band& band = bands_[i];
        QWidget* widget = band.widget;
        const int pad = static_cast<int>(band.padding * spacing);
        const int height = heights[i];
        if (band.atBottom) {
            bottom -= pad + height;
            widget->setGeometry(buttonMargin, bottom, width() - 2 * buttonMargin, height);
            bottom -= pad;
        } else {
            const QSize hint = widget->sizeHint();
            const bool fixedSize = widget->minimumSize() == widget->maximumSize();
            const int bandWidth = fixedSize ? widget->width() : qMin(width(), qMax(hint.width(), 1));
            top += pad;
            widget->setGeometry((width() - bandWidth) / 2, top, bandWidth, height);
            top += height + pad;
        }
    }
}

}  // namespace zelm::app::run_windows
