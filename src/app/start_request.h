#pragma once
#include <QStringList>

namespace zelm::app {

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

}  // namespace zelm::app
