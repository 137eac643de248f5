#pragma once
#include "bridged_observer.h"
#include "config/conf_folder.h"
#include "run_worker.h"
#include "runs/encrypt_run.h"
#include "runs/file_listing.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace zelm::app {
class UserDialogs;
}

namespace zelm::app::run_windows {

// What a run needs from the program around it.
struct RunEnvironment {
    QWidget* mainWindow = nullptr;           // parent of the run windows and of the folder chooser
    app::UserDialogs* dialogs = nullptr;     // the folder chooser
    config::ConfFolder conf;                 // the configuration folder
    WorkerRegistry* workers = nullptr;       // keeps the worker threads
    std::function<void()> openResultViewer;  // the result viewer of the main window
    // The same viewer on a text given, under a title of its own (this run's
    // report, or a log not saved).
    std::function<void(const QString& title, const QString& text)> showResults;
    QString lineEnd;                                 // the platform's line end for outputs
    zelm::runs::Clock clock = zelm::runs::localNow;  // read once per file for its time stamp
    QPoint windowOffset;  // this process's windows' offset, so that another zelm's run windows are not hidden
};

// The frame both run windows share: 300 × 150, centred, fixed, above all other
// windows, not modal. Labels stack from the top, buttons from the bottom; a
// hidden widget gives up its band and the others close up.
class RunWindow : public QWidget {
    Q_OBJECT
public:
    // Centred, moved by `offset` (this process's, see RunEnvironment), and
    // further while another window of this process stands exactly there.
    RunWindow(QWidget* parent, const QString& title, QPoint offset = {});
    ~RunWindow() override;

    QLabel* addLabel(const QString& text, int points = 0, const QColor& textColour = QColor(),
                     const QColor& background = QColor(), int padding = 0);
    QPushButton* addButton(const QString& text, const QColor& background, int padding);
    void hideBand(QWidget* widget);
    // The "終了" button that closes the window, at the bottom. One that takes
    // the place of the execute button ignores clicks for a double-click's
    // time, so that a double click on the execute button cannot close the
    // summary before it was seen.
    enum class QuitAfterRun {
        No,
        Yes
    };
    void addQuitButton(QuitAfterRun afterRun = QuitAfterRun::No);
    // "Error" in 20 points, red on yellow.
    QLabel* addErrorWord();
    // The error screen form: an empty line, "Error", `third` (15 points; empty
    // for an empty line), `fourth` at `fourthPoints`, and "終了".
    void showErrorScreen(const QString& third, const QString& fourth, int fourthPoints);
    // Nothing to do, or the folder choice cancelled; `reason` says which, in one line.
    void showAbortedScreen(const QString& reason);
    // On a ready screen: how many of the paths given are not taken and why
    // (each one in the tooltip); nothing when all were taken.
    void addLeftOutLine(const runs::Listing& listing);
    // Says which folder the run is of, so that two run windows with the same
    // words can be told apart: in a line of its own at the top, kept on the
    // running and summary screens, in the tooltip of `line` and in the
    // window's description for a screen reader. The design's texts stay as
    // they are.
    void tellFolder(const files::ListedFiles& files, QLabel* line);
    // A label of one line in the default font, named `name`, elided in the middle to fit.
    QLabel* addOneLine(const QString& text, const QString& name);
    // A label at `points`, named `name`, broken into as many lines as it
    // needs to fit the window's width: nothing of it is cut.
    QLabel* addWrappedLines(const QString& text, const QString& name, int points);

    // The execute button; `clicked` is the run's handler of it.
    void addExecuteButton(const QString& text, const char* name, std::function<void()> clicked);
    // The execute button pressed: false if the run has started already.
    // Otherwise it is disabled (one worker per run), the given labels are
    // hidden and the running label shows below the blank label. A run that
    // takes longer than half a second gets a thin bar under the running label
    // with the files done out of `fileCount`.
    bool beginRunning(std::initializer_list<QWidget*> hidden, qsizetype fileCount);
    // The running label and the execute button go, before the last screen.
    void endRunning();
    // While the window's run works: the files done so far and the files in all.
    struct Progress {
        int done = 0;
        int total = 0;
    };
    std::optional<Progress> progress() const;
    // Closes the window for a click on one of its buttons: for a double
    // click's time, the window beneath takes no click.
    void closeByClick();
    void removeExecuteButton();

    // Starts this window's one worker: `work` runs on the worker thread and
    // returns the summary, which `show` gets on the GUI thread unless the
    // window has gone meanwhile. The worker stops when the window goes.
    template <typename Summary>
    void startWorker(WorkerRegistry& workers,
                     std::function<Summary(zelm::runs::RunObserver&, const std::atomic<bool>&)> work,
                     std::function<void(const Summary&)> show)
    {
        QPointer<RunWindow> self(this);
        worker_ =
            workers.start([self, work, show, filesDone = filesDone_](GuiBridge& bridge, const std::atomic<bool>& stop) {
                BridgedObserver observer(
                    bridge,
                    [self] {
                        if (self)
                            self->removeExecuteButton();
                    },
                    filesDone);
                const Summary summary = work(observer, stop);
                bridge.call([self, show, summary] {
                    if (self)
                        show(summary);
                });
            });
    }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    struct Band {
        QWidget* widget;
        bool atBottom;
        int padding;
    };
    void relayout();
    void showProgress();

    QList<Band> bands_;
    // Files done, counted by the worker and read by a timer of the window:
    // the worker never waits for the progress bar.
    std::shared_ptr<std::atomic<int>> filesDone_ = std::make_shared<std::atomic<int>>(0);
    QTimer* progressTimer_ = nullptr;
    QProgressBar* progressBar_ = nullptr;
    QPointer<RunWorker> worker_;
    QPointer<QWidget> opener_;  // had the keyboard in the window beneath when this one opened
    QPushButton* executeButton_ = nullptr;
    QLabel* runningLabel_ = nullptr;
    QLabel* leftOutLabel_ = nullptr;
    QLabel* folderLine_ = nullptr;  // the run's folder, at the top
    QPushButton* quitButton_ = nullptr;
    bool closingByClick_ = false;
};

}  // namespace zelm::app::run_windows
