#pragma once
#include <QString>
#include <QStringList>

namespace zelm::runs {

// A command line as both programs read it: `program [COMMAND] [--] PATH...`,
// where COMMAND, when given, is the first argument and one of the program's
// (zelm's "--encrypt" and "--decrypt", zelm-batch's "encrypt" and "decrypt").
// The same rules for both:
// - "--help", "-h" or "/?" anywhere before "--" asks for the usage, whatever
//   else the line holds;
// - "--" ends the options: every argument after it is a path, even one that
//   starts with "-";
// - any other argument before "--" that starts with "-" is an unknown option;
// - a command needs at least one path.
// What the program does without a command is its own (zelm opens its main
// window, zelm-batch shows its usage).
struct CommandLine {
    QString command;    // empty when the first argument is none of the program's
    QStringList paths;  // every argument that is no option (after the command, when there is one)
    bool help = false;
    QString problem;  // what is wrong, in one line; empty when nothing is (or the usage is asked for)
};
// `arguments` are the program's, without its own name.
CommandLine readCommandLine(const QStringList& arguments, const QStringList& commands);

}  // namespace zelm::runs
