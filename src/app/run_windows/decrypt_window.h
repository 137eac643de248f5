#pragma once
#include "run_window.h"
#include "runs/decrypt_run.h"

class QFontMetrics;

namespace zelm::app::run_windows {

// Starts a decryption run (`f18dmain`) for the key text: derives the key parameters,
// reads the initial folder, asks for a folder and opens the decryption window.
// Throws (showing nothing) when the key text yields no parameters.
// `dropped`: the paths dropped on the main window's panel, which take the
// place of the folder chooser (and of the initial folder).
// `earlierKeyText`: see MainWindow.
void decryptFolderOrDrop(const QString& keyText, const QString& earlierKeyText, const RunEnvironment& environment,
                         const std::optional<QStringList>& dropped = std::nullopt);

// The decryption window with its screens; the run's state lives here, one per window.
class DecryptWindow : public RunWindow {
    Q_OBJECT
public:
    // `list` lists the run's files (see chosenListing; an empty function: the
    // folder choice was cancelled). It runs on a worker, the window showing
    // 読み込み中… meanwhile, and then the screen that the listing calls for.
    DecryptWindow(const RunEnvironment& environment, zelm::runs::DecryptSettings settings,
                  std::function<zelm::runs::Listing()> list);

    void onExecuteClicked();  // `button_f_clicked`: 復号化実行

private:
    // The screen for the files listed: a ready screen, or why nothing runs
    // (a folder not read whole runs nothing; paths given but not taken are
    // said on the ready screen).
    void showListed(const zelm::runs::Listing& listing);
    void showReadyForOne(const files::ListedFile& file);
    void showReadyForSeveral();
    void showSummary(const zelm::runs::DecryptSummary& summary);
    // The read-error screen (`ferror`), with the file that could not be read.
    void showReadError(const zelm::runs::DecryptSummary& summary);
    void addErrorDetailsButton(zelm::runs::DecryptSummary summary);
    // `error_cheak`: this run's result for every file, in the result viewer.
    void showErrorDetails();

    RunEnvironment environment_;
    zelm::runs::DecryptSettings settings_;
    QLabel* spacerLabel_ = nullptr;    // the empty line above the file lines
    QLabel* fileLabel_ = nullptr;      // the count of files, or the name of the one file
    QLabel* fileTypeLabel_ = nullptr;  // the kind of the one file
    QString report_;                   // this run's result for every file, once it has ended
};

// A file's stem made to fit `width`: whole if it does; otherwise with an
// ellipsis in its middle, keeping its beginning and, where there is room
// beside that, a time stamp at its end.
QString fittedName(const QString& stem, const QFontMetrics& metrics, int width);

// The file type line of the ready screen for one file.
QString fileTypeText(const QString& suffix);

}  // namespace zelm::app::run_windows
