#pragma once
#include <QStringList>

namespace zelm::app {

// What the command line asks for besides the main window: "--encrypt" or
// "--decrypt" followed by paths opens that run on them (as Explorer's 送る
// menu starts the program); "--help" the usage. Paths without a flag open the
// main window alone (as a file dropped on the program's icon does). Read by
// the rules zelm-batch follows too (runs::readCommandLine). The arguments are
// the program's, without its own name. A start while a zelm
// of the same working folder runs hands the request to that one
// (RunningCopy).
struct StartRequest {
    enum class Run {
        None,
        Encrypt,
        Decrypt,
        Help,     // show the usage and end (status 0)
        Invalid,  // say what is wrong, show the usage and end (status usageError)
    };
    Run run = Run::None;
    QStringList paths;
    QString problem;  // for Invalid: what is wrong, in one line
};
StartRequest startRequest(const QStringList& arguments);

// The process's status for a command line it cannot follow, as zelm-batch's
// "could not start".
inline constexpr int usageError = 2;

// The usage, as --help shows it.
QString usageText();

}  // namespace zelm::app
