#pragma once
#include "app/runs/run_window.h"
#include "app/runs/run_worker.h"
#include "config/conf_folder.h"
#include "text/encoding.h"

#include <QMainWindow>

#include <functional>

namespace zelm::app {

class UserDialogs;

// Starts the program: the main window, the key, the event loop. Returns the
// exit status once the user has confirmed the exit, 1 when start-up failed.
int main_zelm(int& argc, char** argv);

// What the command line asks for besides the main window: "--encrypt" or
// "--decrypt" followed by paths opens that run on them; anything else is
// nothing (the arguments are the program's, without its own name).
struct StartRequest {
    enum class Run {
        None,
        Encrypt,
        Decrypt
    };
    Run run = Run::None;
    QStringList paths;
};
StartRequest startRequest(const QStringList& arguments);

class MainWindow;
struct StartUp {
    MainWindow* groot = nullptr;  // null when the program cannot start
    int exitStatus = 0;           // the process's status when it cannot
};
// The start-up after the application exists: checks the configuration
// folder, loads or makes the key and builds the main window (not shown yet).
// When the program cannot start, the user has been told why.
StartUp startMainWindow(const config::ConfFolder& conf, UserDialogs& dialogs, const QDateTime& now,
                        const text::TextFormat& format);

// The main window `groot`: the two folder buttons, the help buttons, the menu
// bar, and the handlers behind them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int lw = 700;  // content width
    static constexpr int lh = 450;  // content height

    // `tt` is the key text, loaded once at start-up and handed to every run.
    MainWindow(QString tt, config::ConfFolder conf, UserDialogs& dialogs, text::TextFormat format);
    ~MainWindow() override;

    // Called with the exit status once the user has confirmed the exit.
    void setQuitHandler(std::function<void(int)> quit) { quit_ = std::move(quit); }
    runs::WorkerRegistry& workers() { return workers_; }
    // The clock the runs read for each file's time stamp (tests slow it down).
    void setClock(zelm::runs::Clock clock) { clock_ = std::move(clock); }

    void click_exit();
    void click_e();
    void click_d();
    void click_manual();
    void click_texte();
    void click_dirpath();
    void error_cheak();
    void ge_set();

    // Paths dropped on the encryption or the decryption panel: the same run
    // as the panel's button starts, on these paths in place of a chosen folder.
    void dropOnEncryption(const QStringList& paths);
    void dropOnDecryption(const QStringList& paths);
    // The run a start request asks for, as a drop on its panel.
    void open(const StartRequest& request);

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildMenus();
    void buildContent();
    QWidget* panelAt(QPoint position) const;
    QRect visibleBand(const QWidget* panel) const;  // the part of a panel the user sees
    void markDropTarget(QWidget* panel);
    void openHelpViewer(const QString& fileName, const QString& title, QSize size);
    void showResultViewer(const QString& text);
    runs::RunEnvironment runEnvironment();

    QString tt_;
    config::ConfFolder conf_;
    UserDialogs& dialogs_;
    text::TextFormat format_;
    runs::WorkerRegistry workers_;
    std::function<void(int)> quit_;
    zelm::runs::Clock clock_ = zelm::runs::localNow;
    bool quitting_ = false;
    QWidget* encryptionPanel_ = nullptr;  // `s1`, with its folder button on it
    QWidget* decryptionPanel_ = nullptr;  // `s2`
    QWidget* dropMark_ = nullptr;         // the frame round the panel that takes a drop
};

}  // namespace zelm::app
