#pragma once
#include "app/run_windows/run_window.h"
#include "app/run_windows/run_worker.h"
#include "config/conf_folder.h"
#include "start_request.h"
#include "text/encoding.h"

#include <QMainWindow>

#include <functional>

namespace zelm::app {

// The main window (`groot`, its module `p_zelm`): the two folder buttons, the help buttons, the menu
// bar, and the handlers behind them.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int contentWidth = 700;   // `lw`
    static constexpr int contentHeight = 450;  // `lh`

    // `keyText` (`tt`): loaded once at start-up and handed to every run.
    // `earlierKeyText`: the key as earlier versions read a key file with more
    // than its digits, for decrypting files encrypted under it (empty: none).
    MainWindow(QString keyText, config::ConfFolder conf, UserDialogs& dialogs, text::TextFormat format,
               QString earlierKeyText = {});
    ~MainWindow() override;

    // Called with the exit status once the user has confirmed the exit.
    void setQuitHandler(std::function<void(int)> quit) { quit_ = std::move(quit); }
    run_windows::WorkerRegistry& workers() { return workers_; }
    // The clock the runs read for each file's time stamp (tests slow it down).
    void setClock(zelm::runs::Clock clock) { clock_ = std::move(clock); }
    // How far this process's windows stand from where the first zelm's do
    // (InstanceSlot): the main window is moved by it, and so is every run window.
    void setWindowOffset(QPoint offset)
    {
        windowOffset_ = offset;
        move(pos() + offset);
    }

    // The handlers of the buttons and menu items.
    void askToQuit();            // `click_exit`: 終了
    void encryptChosenFolder();  // `click_e`: the encryption panel's フォルダーを選ぶ
    void decryptChosenFolder();  // `click_d`: the decryption panel's フォルダーを選ぶ
    void showManual();           // `click_manual`: 操作方法
    void showTextEditorNotes();  // `click_texte`: 元データファイルの作成
    void chooseInitialFolder();  // `click_dirpath`: 初期表示フォルダーの変更
    void showLastResults();      // `error_cheak`: 前回の実行結果を表示
    void openGeSettings();       // `ge_set`: ge作成設定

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
    void openHelpViewer(config::ConfFolder::HelpText help, const QString& title, QSize size,
                        const QString& heading = {});
    // The result viewer on `text`, titled 実行結果 unless `title` says otherwise.
    void showResultViewer(const QString& text, const QString& title = {});
    run_windows::RunEnvironment runEnvironment();

    QString keyText_;
    QString earlierKeyText_;
    config::ConfFolder conf_;
    UserDialogs& dialogs_;
    text::TextFormat format_;
    run_windows::WorkerRegistry workers_;
    std::function<void(int)> quit_;
    zelm::runs::Clock clock_ = zelm::runs::localNow;
    bool quitting_ = false;
    bool askingToQuit_ = false;  // the quit question is open
    QPoint windowOffset_;
    QWidget* encryptionPanel_ = nullptr;  // `s1`, with its folder button on it
    QWidget* decryptionPanel_ = nullptr;  // `s2`
    QWidget* dropMark_ = nullptr;         // the frame round the panel that takes a drop
};

}  // namespace zelm::app
