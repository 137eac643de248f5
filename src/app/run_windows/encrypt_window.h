#pragma once
#include "run_window.h"
#include "runs/encrypt_run.h"

namespace zelm::app::run_windows {

// Starts an encryption run (`f18emain`) for the key text: derives the key parameters,
// reads the initial folder and the ge setting, asks for a folder and opens the
// encryption window. Throws (showing nothing) when the key text yields no
// parameters or the ge setting cannot be read.
// `dropped`: the paths dropped on the main window's panel, which take the
// place of the folder chooser (and of the initial folder).
void encryptFolderOrDrop(const QString& keyText, const RunEnvironment& environment,
                         const std::optional<QStringList>& dropped = std::nullopt);

// The encryption window with its screens; the run's state lives here, one per window.
class EncryptWindow : public RunWindow {
    Q_OBJECT
public:
    // `list` lists the run's files (see chosenListing; an empty function: the
    // folder choice was cancelled). It runs on a worker, the window showing
    // 読み込み中… meanwhile, and then the screen that the listing calls for.
    EncryptWindow(const RunEnvironment& environment, zelm::runs::EncryptSettings settings,
                  std::function<zelm::runs::Listing()> list);

    void showReady();

    void onExecuteClicked();  // `button_a_clicked`: 暗号化実行
    void showErrorDetails();  // `error_cheak`: "エラー内容確認"

private:
    // The screen for the files listed: the ready screen, or why nothing runs
    // (a folder not read whole runs nothing; paths given but not taken are
    // said on the ready screen).
    void showListed(const zelm::runs::Listing& listing);
    void showSummary(const zelm::runs::EncryptSummary& summary);
    void addTextLeftOutLine(const zelm::runs::EncryptSummary& summary);
    void addLogNotSavedNote(const zelm::runs::EncryptSummary& summary);

    RunEnvironment environment_;
    zelm::runs::EncryptSettings settings_;
    QLabel* spacerLabel_ = nullptr;  // the empty line above the file lines
    QLabel* countLabel_ = nullptr;   // the count of files
    QString unsavedLog_;             // this run's results, when the result log could not be saved
    bool logWritten_ = false;
};

}  // namespace zelm::app::run_windows
