/*
 * Sorts the arguments in one pass into a command, paths, a help request and a problem text, then
 * settles which of these outranks the others.
 */
#include "command_line.h"

namespace zelm::runs {
namespace {

bool asksForUsage(const QString& argument)
{
    return argument == u"--help" || argument == u"-h" || argument == u"/?";
}

const QString endOfOptions = QStringLiteral("--");

}  // namespace

CommandLine readCommandLine(const QStringList& arguments, const QStringList& commands)
{
    CommandLine line;
    qsizetype next = 0;
    // A command name found later is read as an option or a path.
    if (!arguments.isEmpty() && commands.contains(arguments.front())) {
        line.command = arguments.front();
        next = 1;
    }
    bool optionsEnded = false;
    for (; next < arguments.size(); ++next) {
        const QString& argument = arguments[next];
        // Tested first, so with `-- -- -x` the paths are "--" and "-x".
        if (optionsEnded) {
            line.paths.append(argument);
        } else if (argument == endOfOptions) {
            optionsEnded = true;
        } else if (asksForUsage(argument)) {
            line.help = true;
        } else if (argument.startsWith(u'-')) {
            // The first unknown option is kept; the loop goes on, since a later "--help" still
            // clears it.
            if (line.problem.isEmpty())
                line.problem = QStringLiteral("知らないオプションです: %1").arg(argument);
        } else {
            line.paths.append(argument);
        }
    }
    if (line.help) {
        line.problem.clear();
    } else if (line.problem.isEmpty() && !line.command.isEmpty() && line.paths.isEmpty()) {
        line.problem = QStringLiteral("%1 のあとに、フォルダーかファイルを指定してください。").arg(line.command);
    }
    return line;
}

}  // namespace zelm::runs
