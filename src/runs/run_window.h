#pragma once
#include "config/conf_folder.h"
#include "run_worker.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace zelm::app {
class UserDialogs;
}

namespace zelm::runs {

// What a run needs from the program around it.
struct RunEnvironment {
    QWidget* mainWindow = nullptr;           // parent of the run windows and of the folder chooser
    app::UserDialogs* dialogs = nullptr;     // the folder chooser
    config::ConfFolder conf;                 // the configuration folder
    WorkerRegistry* workers = nullptr;       // keeps the worker threads
    std::function<void()> openResultViewer;  // the result viewer of the main window
    QString lineEnd;                         // the platform's line end for outputs
};

// The frame both run windows share: 300 × 150, centred, fixed, above all other
// windows, not modal. Labels stack from the top, buttons from the bottom; a
// hidden widget gives up its band and the others close up.
class RunWindow : public QWidget {
    Q_OBJECT
public:
    RunWindow(QWidget* parent, const QString& title);
    ~RunWindow() override;

    QLabel* addLabel(const QString& text, int points = 0, const QColor& textColour = QColor(),
                     const QColor& background = QColor(), int padding = 0);
    QPushButton* addButton(const QString& text, const QColor& background, int padding, int nominalCharacters = 0);
    void hideBand(QWidget* widget);
    void showBand(QWidget* widget);
    // The "終了" button that closes the window, at the bottom.
    void addQuitButton();
    // "Error" in 20 points, red on yellow.
    QLabel* addErrorWord();
    // The error screen form: an empty line, "Error", `third` (15 points; empty
    // for an empty line), `fourth` at `fourthPoints`, and "終了".
    void showErrorScreen(const QString& third, const QString& fourth, int fourthPoints);
    void showAbortedScreen();    // nothing to do, or the folder choice cancelled
    void showFileCountScreen();  // more than 200 files

    // The worker of this window's run, stopped when the window goes.
    void attachWorker(RunWorker* worker) { worker_ = worker; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    struct Band {
        QWidget* widget;
        bool atBottom;
        int padding;
    };
    void relayout();

    QList<Band> bands_;
    QPointer<RunWorker> worker_;
};

}  // namespace zelm::runs
