/*
 * Builds a small fixed-size window for one run out of bands: labels stacked from the top, buttons
 * from the bottom. Adding or hiding a band changes bands_ and calls relayout(), which places
 * everything anew. beginRunning() disables the execute button and starts a timer that feeds the
 * progress bar from filesDone_; endRunning() takes the run's widgets away again. Closing or
 * destroying the window stops and detaches the worker.
 */
#include "run_window.h"

#include "app/guard.h"
#include "app/keyboard.h"
#include "app/widget_style.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace zelm::runs {
namespace {
constexpr int windowWidth = 300;
constexpr int windowHeight = 150;
constexpr int buttonMargin = 10;  // space left and right of a button
constexpr int progressDelayMs = 500;     // shorter runs show no bar
constexpr int progressIntervalMs = 250;  // at most four updates a second
constexpr int progressBarHeight = 6;
}  // namespace

RunWindow::RunWindow(QWidget* parent, const QString& title)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(title);
    setFixedSize(windowWidth, windowHeight);
    move(app::centredOrigin(app::screenSize(), {windowWidth, windowHeight}));
}

RunWindow::~RunWindow()
{
    // A window destroyed along with its parent gets no closeEvent, so the worker is told here as
    // well.
    if (worker_)
        worker_->stopAndDetach();
}

void RunWindow::closeEvent(QCloseEvent* event)
{
    // The run stops after its current file and shows nothing more.
    if (worker_)
        worker_->stopAndDetach();
    event->accept();
}

QLabel* RunWindow::addLabel(const QString& text, int points, const QColor& textColour, const QColor& background, int padding)
{
    auto* label = new QLabel(text, this);
    label->setFont(app::fontOfSize(points));
    label->setAlignment(Qt::AlignCenter);
    app::paintLabel(label, background, textColour);
    // The order of adding is the order on screen: a later label lies further down, a later button
    // further up.
    bands_.append({label, false, padding});
    label->show();
    relayout();
    return label;
}

QPushButton* RunWindow::addButton(const QString& text, const QColor& background, int padding, int nominalCharacters)
{
    Q_UNUSED(nominalCharacters);  // the band spans the window whatever the nominal width
    auto* button = new QPushButton(text, this);
    button->setFont(app::fontOfSize(0));
    app::paintButton(button, background, Qt::black);
    app::pressableByKeyboard(button);
    bands_.append({button, true, padding});
    button->show();
    relayout();
    return button;
}

void RunWindow::addQuitButton(QuitAfterRun afterRun)
{
    auto* quit = addButton(QStringLiteral("終了"), Qt::white, 10, 20);
    quit->setObjectName(QStringLiteral("quit"));
    QElapsedTimer shown;
    shown.start();
    // Unless afterRun is No, a click sooner than the double-click interval after the button was
    // made is ignored, so the second half of a double click cannot close a result that has just
    // appeared. With an interval of 400 ms, a click after 150 ms does nothing and one after 400 ms
    // closes.
    connect(quit, &QPushButton::clicked, this, app::guarded("quit", [this, shown, afterRun] {
                if (afterRun == QuitAfterRun::No || shown.elapsed() >= QApplication::doubleClickInterval())
                    close();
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
    // An empty third line still takes up a band; 0 points gives it the default font size.
    addLabel(third, third.isEmpty() ? 0 : 15);
    addLabel(fourth, fourthPoints)->setObjectName(QStringLiteral("message"));
    addQuitButton();
}

void RunWindow::showAbortedScreen()
{
    showErrorScreen(QString(), QStringLiteral("中断されました"), 15);
}

void RunWindow::showFileCountScreen()
{
    showErrorScreen(QStringLiteral("ファイル数エラー"), QStringLiteral("同時選択は200ファイルまでです"), 10);
}

void RunWindow::addExecuteButton(const QString& text, const char* name, std::function<void()> clicked)
{
    executeButton_ = addButton(text, Qt::white, 10);
    executeButton_->setObjectName(QString::fromLatin1(name));
    connect(executeButton_, &QPushButton::clicked, this, app::guarded(name, std::move(clicked)));
}

bool RunWindow::beginRunning(std::initializer_list<QWidget*> hidden, qsizetype fileCount)
{
    // Refuses a second start: the button is gone, already disabled, or a running label exists.
    // endRunning() hides that label without clearing the pointer. Callers must not start work when
    // this returns false.
    if (!executeButton_ || !executeButton_->isEnabled() || runningLabel_)
        return false;
    executeButton_->setEnabled(false);
    for (QWidget* widget : hidden)
        if (widget)
            hideBand(widget);
    runningLabel_ = addLabel(QStringLiteral("実行中..."), 15);
    runningLabel_->setObjectName(QStringLiteral("txt1"));

    progressBar_ = new QProgressBar(this);
    progressBar_->setObjectName(QStringLiteral("progress"));
    progressBar_->setRange(0, static_cast<int>(fileCount));
    progressBar_->setTextVisible(false);
    // 300 - 4 * 10 gives a bar 260 wide. The fixed size is also how relayout() knows to leave its
    // measurements alone.
    progressBar_->setFixedSize(windowWidth - 4 * buttonMargin, progressBarHeight);
    progressBar_->hide();
    progressTimer_ = new QTimer(this);
    progressTimer_->setInterval(progressIntervalMs);
    QElapsedTimer running;
    running.start();
    // The bar is not in bands_ yet. The tick near 250 ms does nothing; the first one at 500 ms or
    // later shows it.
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
        // Added on its first showing only, so the bar lands below the top bands that exist by
        // then; later ticks just set the value.
        bands_.append({progressBar_, false, 2});
        progressBar_->show();
        relayout();
    }
    progressBar_->setValue(filesDone_->load());
}

void RunWindow::endRunning()
{
    // The timer stops first, since a later tick would find the bar hidden and add it again. After
    // a short run the bar has no band, and hideBand() does nothing.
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
    // Deletion waits for the event loop, so this may be called from within the button's own click
    // handler.
    executeButton_->deleteLater();
    executeButton_ = nullptr;
}

void RunWindow::hideBand(QWidget* widget)
{
    for (qsizetype i = 0; i < bands_.size(); ++i) {
        if (bands_[i].widget == widget) {
            // Nothing in the list may be touched through i after the removal, hence the return
            // straight after relayout().
            bands_.removeAt(i);
            widget->hide();
            relayout();
            return;
        }
    }
}

void RunWindow::relayout()
{
    int top = 0;
    int bottom = windowHeight;
    for (const Band& band : bands_) {
        QWidget* widget = band.widget;
        if (band.atBottom) {
            const int height = widget->sizeHint().height();
            // The padding counts above and below. A first button 30 high with padding 10 gets its
            // top at 150 - 40 = 110, and the next one starts from 100.
            bottom -= band.padding + height;
            widget->setGeometry(buttonMargin, bottom, windowWidth - 2 * buttonMargin, height);
            bottom -= band.padding;
        } else {
            // As tall as its text: an empty label is one line, "\n" two. A
            // widget of fixed size (the progress bar) keeps it.
            const auto* label = qobject_cast<QLabel*>(widget);
            const int lines = label ? static_cast<int>(label->text().count(u'\n')) + 1 : 1;
            const QSize hint = widget->sizeHint();
            const bool fixedSize = widget->minimumSize() == widget->maximumSize();
            // A label gets at least its line count times the font height, and its width is cut at
            // the window's 300. The bar keeps 260 and so starts at (300 - 260) / 2 = 20.
            const int height = fixedSize ? widget->height() : qMax(hint.height(), lines * widget->fontMetrics().height());
            const int width = fixedSize ? widget->width() : qMin(windowWidth, qMax(hint.width(), 1));
            top += band.padding;
            widget->setGeometry((windowWidth - width) / 2, top, width, height);
            top += height + band.padding;
        }
    }
}

}  // namespace zelm::runs
