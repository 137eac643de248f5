#pragma once
#include "config/conf_folder.h"
#include "text/encoding.h"

#include <QDateTime>

namespace zelm::app {

class UserDialogs;

// Starts the program: the main window, the key, the event loop. Returns the
// exit status once the user has confirmed the exit, 1 when start-up failed.
int runProgram(int& argc, char** argv);  // `main_zelm`

class MainWindow;
struct StartUp {
    MainWindow* window = nullptr;  // `groot`; null when the program cannot start
    int exitStatus = 0;            // the process's status when it cannot
};
// The start-up after the application exists: checks the configuration
// folder, loads or makes the key and builds the main window (not shown yet).
// When the program cannot start, the user has been told why.
StartUp startMainWindow(const config::ConfFolder& conf, UserDialogs& dialogs, const QDateTime& now,
                        const text::TextFormat& format);

}  // namespace zelm::app
